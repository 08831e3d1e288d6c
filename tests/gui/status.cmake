korvel_add_qtest(test_status_windows ${DIR}/test_status_windows.cpp)
korvel_add_qtest(test_status_main ${DIR}/test_status_windows_main.cpp)
