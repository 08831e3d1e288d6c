# The main window's rooms: the header byte count (core), the window registry
# and the window's controls (gui).
target_sources(korvel_core PRIVATE
  ${DIR}/HeaderCount.cpp
)
target_sources(korvel_gui PRIVATE
  ${DIR}/ApplicationWindows.cpp
  ${DIR}/KorvelmainControls.cpp
)
