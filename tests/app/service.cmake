korvel_add_gtest(test_service
  ${DIR}/test_header_rates.cpp
  ${DIR}/test_date_texts.cpp
  ${DIR}/test_clock_reports.cpp
  ${DIR}/test_fiscalization.cpp
)
