korvel_add_gtest(test_history ${DIR}/test_history_store.cpp ${DIR}/test_history_recording.cpp)

# The crash test kills a writer of its own in a loop.
add_executable(history_crash_writer ${DIR}/history_crash_writer.cpp)
target_link_libraries(history_crash_writer PRIVATE korvel_core)
korvel_add_gtest(test_history_crash ${DIR}/test_history_crash.cpp)
target_compile_definitions(test_history_crash PRIVATE KORVEL_CRASH_WRITER="$<TARGET_FILE:history_crash_writer>")
add_dependencies(test_history_crash history_crash_writer)

korvel_add_gtest(test_history_cli ${DIR}/test_history_cli.cpp)
add_dependencies(test_history_cli korvel-cli)
if(TARGET korvel-sim)
  add_dependencies(test_history_cli korvel-sim)
endif()

korvel_add_qtest(test_historia_window ${DIR}/test_historia_window.cpp)
