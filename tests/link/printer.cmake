korvel_add_gtest(test_drukarka ${DIR}/test_drukarka.cpp)
