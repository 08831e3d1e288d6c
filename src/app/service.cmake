# Service procedures of the main window: header, NIP and VAT rates, date and
# time, reports and test receipt, fiscalization.
target_sources(korvel_core PRIVATE
  ${DIR}/HeaderRates.cpp
  ${DIR}/DateTexts.cpp
  ${DIR}/ClockService.cpp
  ${DIR}/Reports.cpp
  ${DIR}/Fiscalization.cpp
)
# The main window's service handlers.
target_sources(korvel_gui PRIVATE ${DIR}/KorvelmainService.cpp)
