# korvel-cli tap: added latency per direction and a file send through it.
add_executable(bench_tap ${DIR}/bench_tap.cpp ${PROJECT_SOURCE_DIR}/tests/support/Pty.cpp ${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/Processes.cpp)
target_include_directories(bench_tap PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(bench_tap PRIVATE KORVEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
target_link_libraries(bench_tap PRIVATE korvel_core benchmark::benchmark Threads::Threads)
add_dependencies(bench_tap korvel-cli korvel-sim bare_sender)
