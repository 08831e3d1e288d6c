# Command files, and the editors' and the sender's logic without windows.
korvel_add_gtest(test_editors ${DIR}/test_command_files.cpp ${DIR}/test_editor_logic.cpp)
