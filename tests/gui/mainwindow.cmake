korvel_add_qtest(test_mainwindow ${DIR}/test_mainwindow.cpp)
