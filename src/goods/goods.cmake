# Windows of this folder (created at program start).
target_sources(korvel_gui PRIVATE
  ${DIR}/Baza.cpp
)
