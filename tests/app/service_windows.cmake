korvel_add_qtest(test_service_windows ${DIR}/test_service_windows.cpp)
