add_executable(bench_protocol ${DIR}/bench_protocol.cpp)
target_link_libraries(bench_protocol PRIVATE korvel_core korvel_protocol_render)
add_dependencies(bench_protocol korvel-cli korvel-protocol)
target_compile_definitions(bench_protocol PRIVATE KORVEL_BINARY_DIR="${PROJECT_BINARY_DIR}"
  KORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
