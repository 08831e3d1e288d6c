korvel_add_gtest(test_about_core ${DIR}/test_about_core.cpp)
korvel_add_qtest(test_licencja_window ${DIR}/test_licencja_window.cpp)
