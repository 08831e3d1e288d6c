korvel_add_gtest(test_goods_session ${DIR}/test_goods_session.cpp)
korvel_add_qtest(test_baza_window ${DIR}/test_baza_window.cpp)
korvel_add_qtest(test_baza_main ${DIR}/test_baza_main.cpp)
