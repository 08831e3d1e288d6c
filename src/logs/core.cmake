# The log monitor's lines and the exchange record (core).
target_sources(korvel_core PRIVATE
  ${DIR}/MonitorLines.cpp
  ${DIR}/ExchangeRecord.cpp
)
