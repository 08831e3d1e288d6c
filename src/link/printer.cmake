target_sources(korvel_core PRIVATE ${DIR}/Drukarka.cpp ${DIR}/Loging.cpp)
