# The main window, the information window and the error dictionary, driven
# offscreen (Qt Test).
korvel_add_qtest(test_mainwindow ${DIR}/test_mainwindow.cpp)
korvel_add_qtest(test_status_windows ${DIR}/test_status_windows.cpp)
korvel_add_qtest(test_status_main ${DIR}/test_status_windows_main.cpp)
korvel_add_qtest(test_mainwindow_layout ${DIR}/test_mainwindow_layout.cpp)
