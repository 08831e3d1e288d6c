korvel_add_gtest(test_entities ${DIR}/test_parampod.cpp ${DIR}/test_entitylist.cpp)
korvel_add_qtest(test_entities_window ${DIR}/test_podmioty_window.cpp)
