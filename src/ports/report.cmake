target_sources(korvel_core PRIVATE ${DIR}/PortsReport.cpp)
