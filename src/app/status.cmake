# Status queries, their interpretation and the printer error dictionary.
target_sources(korvel_core PRIVATE ${DIR}/PrinterErrors.cpp ${DIR}/StatusText.cpp)
target_sources(korvel_gui PRIVATE ${DIR}/Error.cpp ${DIR}/Info.cpp ${DIR}/StatusActions.cpp)
