korvel_add_qtest(test_status_windows ${DIR}/test_status_windows.cpp)
