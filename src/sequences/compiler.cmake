target_sources(korvel_core PRIVATE ${DIR}/Seqcompileclass.cpp ${DIR}/Conversion.cpp)
