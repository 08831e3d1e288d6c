# Windows of this folder (created at program start) and the log sinks.
target_sources(korvel_gui PRIVATE
  ${DIR}/Listing.cpp
  ${DIR}/LogSinks.cpp
  ${DIR}/MonitorView.cpp
)
