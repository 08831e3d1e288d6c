# The detection report window (created at program start).
target_sources(korvel_gui PRIVATE ${DIR}/Raportwyszukiwania.cpp)
