# The editor and sender windows offscreen, and the chain against korvel-cli.
korvel_add_qtest(test_editor_windows ${DIR}/test_editor_windows.cpp)
if(TARGET test_editor_windows)
  add_dependencies(test_editor_windows korvel-cli)
endif()
