# Windows of this folder (created at program start).
target_sources(korvel_gui PRIVATE
  ${DIR}/Edytorseq.cpp
  ${DIR}/Sender.cpp
  ${DIR}/Edytor.cpp
  ${DIR}/Compilelist.cpp
)
