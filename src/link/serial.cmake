target_sources(korvel_core PRIVATE ${DIR}/SerialLine.cpp ${DIR}/Fastcom.cpp)
if(UNIX)
  target_sources(korvel_core PRIVATE ${DIR}/SerialLinePosix.cpp)
endif()
