korvel_add_gtest(test_logs ${DIR}/test_monitor_lines.cpp ${DIR}/test_exchange_record.cpp)
korvel_add_gtest(test_replay_e2e ${DIR}/test_replay_e2e.cpp)
add_dependencies(test_replay_e2e korvel-cli korvel-sim)
korvel_add_qtest(test_listing_window ${DIR}/test_listing_window.cpp)
