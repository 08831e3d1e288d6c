korvel_add_gtest(test_commap ${DIR}/test_commap.cpp)
