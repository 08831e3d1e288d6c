target_sources(korvel_core PRIVATE ${DIR}/TrailingAnswer.cpp)
