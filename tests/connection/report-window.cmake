korvel_add_qtest(test_raport_window ${DIR}/test_raport_window.cpp)
