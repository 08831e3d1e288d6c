korvel_add_gtest(test_ibuffer ${DIR}/test_ibuffer.cpp)
