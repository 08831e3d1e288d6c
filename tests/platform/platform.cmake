korvel_add_gtest(test_platform ${DIR}/test_program_folder.cpp)
