korvel_add_gtest(test_probe ${DIR}/test_probe.cpp)
korvel_add_gtest(test_readout ${DIR}/test_readout.cpp)
korvel_add_gtest(test_connect ${DIR}/test_connect.cpp)
korvel_add_gtest(test_busy ${DIR}/test_busy.cpp)
