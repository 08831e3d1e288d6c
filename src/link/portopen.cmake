target_sources(korvel_core PRIVATE ${DIR}/PortOpenReport.cpp)
