add_executable(bench_latency ${DIR}/bench_latency.cpp ${PROJECT_SOURCE_DIR}/tests/support/Pty.cpp)
target_include_directories(bench_latency PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(bench_latency PRIVATE korvel_core benchmark::benchmark Threads::Threads)
