korvel_add_gtest(test_virtual_printer ${DIR}/test_virtual_printer.cpp)
korvel_add_gtest(test_sim_pty ${DIR}/test_sim_pty.cpp)
korvel_add_gtest(test_sim_probe ${DIR}/test_sim_probe.cpp)
