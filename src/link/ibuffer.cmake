target_sources(korvel_core PRIVATE ${DIR}/Ibuffer.cpp)
