korvel_add_gtest(test_virtual_printer ${DIR}/test_virtual_printer.cpp)
korvel_add_gtest(test_sim_probe ${DIR}/test_sim_probe.cpp)
# End to end: runs the built korvel-sim and korvel-cli, so building the test builds them.
korvel_add_gtest(test_sim_pty ${DIR}/test_sim_pty.cpp)
add_dependencies(test_sim_pty korvel-sim korvel-cli)
korvel_add_gtest(test_sim_service ${DIR}/test_sim_service.cpp)
korvel_add_gtest(test_sim_goods ${DIR}/test_sim_goods.cpp)
