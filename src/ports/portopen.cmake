target_sources(korvel_core PRIVATE ${DIR}/PortOpenMessage.cpp)
