korvel_add_gtest(test_cli_link ${DIR}/test_cli_link.cpp)
add_dependencies(test_cli_link korvel-cli)
