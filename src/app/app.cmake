# Settings (core) and the main window with its helpers (gui).
target_sources(korvel_core PRIVATE
  ${DIR}/Config.cpp
)
target_sources(korvel_gui PRIVATE
  ${DIR}/Screenbiblio.cpp
  ${DIR}/Editdatetime.cpp
  ${DIR}/SecondaryForm.cpp
)
target_sources(korvel_gui PRIVATE
  ${DIR}/Korvelmain.cpp
)
target_sources(korvel_core PRIVATE
  ${DIR}/PortSelection.cpp
)
