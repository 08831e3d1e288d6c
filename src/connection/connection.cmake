target_sources(korvel_core PRIVATE ${DIR}/Fiscalbiblio.cpp)
