target_sources(korvel_core PRIVATE ${DIR}/Ibuffer.cpp ${DIR}/IbufferNumbers.cpp ${DIR}/CodePage.cpp)
