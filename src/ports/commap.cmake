target_sources(korvel_core PRIVATE ${DIR}/ComMap.cpp)
