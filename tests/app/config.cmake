korvel_add_gtest(test_config ${DIR}/test_config.cpp)
