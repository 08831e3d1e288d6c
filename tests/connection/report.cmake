korvel_add_gtest(test_search_report ${DIR}/test_search_report.cpp)
