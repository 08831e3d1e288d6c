# End-to-end reliability: line faults through korvel-cli on pseudo-terminals,
# and saves killed in a loop by the save helper.
korvel_require_sources(${DIR}/E2eChild.cpp)
korvel_add_gtest(test_e2e_line_faults ${DIR}/test_line_faults.cpp ${DIR}/E2eChild.cpp)
add_dependencies(test_e2e_line_faults korvel-cli korvel-sim)
add_executable(korvel-e2e-saver ${DIR}/SaveLoop.cpp)
target_link_libraries(korvel-e2e-saver PRIVATE korvel_core korvel_sim)
korvel_add_gtest(test_e2e_saves ${DIR}/test_crash_safety.cpp ${DIR}/E2eChild.cpp)
target_link_libraries(test_e2e_saves PRIVATE SQLite::SQLite3)
add_dependencies(test_e2e_saves korvel-e2e-saver korvel-cli)
