target_sources(korvel_core PRIVATE
  ${DIR}/Clock.cpp
  ${DIR}/EventPump.cpp
  ${DIR}/ProgramFolder.cpp
  ${DIR}/AtomicFile.cpp
  ${DIR}/Busy.cpp
)
