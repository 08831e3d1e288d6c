korvel_add_gtest(test_probe ${DIR}/test_probe.cpp)
