korvel_add_gtest(test_trailing_answer ${DIR}/test_trailing_answer.cpp)
