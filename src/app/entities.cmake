# The main window's entity file commands (gui).
target_sources(korvel_gui PRIVATE
  ${DIR}/KorvelmainEntities.cpp
)
