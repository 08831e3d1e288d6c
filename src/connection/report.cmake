target_sources(korvel_core PRIVATE ${DIR}/ProbeObserver.cpp ${DIR}/SearchReport.cpp ${DIR}/PortScan.cpp)
