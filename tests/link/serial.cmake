korvel_add_gtest(test_fastcom ${DIR}/test_fastcom.cpp)
korvel_add_gtest(test_pty_serial ${DIR}/test_pty_serial.cpp)
