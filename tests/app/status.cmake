korvel_add_gtest(test_status ${DIR}/test_status_text.cpp ${DIR}/test_errors.cpp)
