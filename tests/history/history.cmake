korvel_add_gtest(test_history ${DIR}/test_history_store.cpp ${DIR}/test_history_recording.cpp)
