add_executable(bench_compile ${DIR}/bench_compile.cpp)
target_link_libraries(bench_compile PRIVATE korvel_core benchmark::benchmark)
