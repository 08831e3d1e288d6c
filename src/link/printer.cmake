target_sources(korvel_core PRIVATE ${DIR}/Drukarka.cpp ${DIR}/DrukarkaCommands.cpp ${DIR}/PrinterAnswers.cpp ${DIR}/Loging.cpp)
