korvel_add_gtest(test_drukarka ${DIR}/test_drukarka.cpp)
korvel_add_gtest(test_commands ${DIR}/test_commands.cpp)
