korvel_add_gtest(test_portselection ${DIR}/test_portselection.cpp)
