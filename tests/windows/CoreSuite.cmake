# The core suite under Wine: the Linux build's in-process test programs, from
# the same sources. Left out: test_about_core (reads the Linux file system's
# identity through statfs), test_sysfs_source (POSIX path types),
# test_exchange_record (its replay half serves a pseudo-terminal), test_config (limits the process's files through
# setrlimit), test_parampod (opens files by the POSIX path type); their
# Windows counterparts are in test_windows_line.
set(_t ${PROJECT_SOURCE_DIR}/tests)
korvel_add_wine_test(test_portselection ${_t}/app/test_portselection.cpp)
korvel_add_wine_test(test_service ${_t}/app/test_header_rates.cpp ${_t}/app/test_date_texts.cpp
  ${_t}/app/test_clock_reports.cpp ${_t}/app/test_fiscalization.cpp)
korvel_add_wine_test(test_status ${_t}/app/test_status_text.cpp ${_t}/app/test_errors.cpp)
korvel_add_wine_test(test_probe ${_t}/connection/test_probe.cpp)
korvel_add_wine_test(test_readout ${_t}/connection/test_readout.cpp)
korvel_add_wine_test(test_connect ${_t}/connection/test_connect.cpp)
korvel_add_wine_test(test_busy ${_t}/connection/test_busy.cpp)
korvel_add_wine_test(test_search_report ${_t}/connection/test_search_report.cpp)
korvel_add_wine_test(test_entities ${_t}/entities/test_entitylist.cpp)
korvel_add_wine_test(test_goods_session ${_t}/goods/test_goods_session.cpp)
korvel_add_wine_test(test_history ${_t}/history/test_history_store.cpp ${_t}/history/test_history_recording.cpp)
korvel_add_wine_test(test_ibuffer ${_t}/link/test_ibuffer.cpp)
korvel_add_wine_test(test_drukarka ${_t}/link/test_drukarka.cpp)
korvel_add_wine_test(test_commands ${_t}/link/test_commands.cpp)
korvel_add_wine_test(test_fastcom ${_t}/link/test_fastcom.cpp)
korvel_add_wine_test(test_trailing_answer ${_t}/link/test_trailing_answer.cpp)
korvel_add_wine_test(test_logs ${_t}/logs/test_monitor_lines.cpp)
korvel_add_wine_test(test_platform ${_t}/platform/test_program_folder.cpp)
korvel_add_wine_test(test_commap ${_t}/ports/test_commap.cpp)
korvel_add_wine_test(test_usbclass ${_t}/ports/test_usbclass.cpp)
korvel_add_wine_test(test_sequences ${_t}/sequences/test_seqcompile.cpp ${_t}/sequences/test_seqfiles.cpp
  ${_t}/sequences/test_conversion.cpp ${_t}/sequences/test_seqdiff.cpp)
korvel_add_wine_test(test_editors ${_t}/sequences/test_command_files.cpp ${_t}/sequences/test_editor_logic.cpp)
korvel_add_wine_test(test_virtual_printer ${_t}/sim/test_virtual_printer.cpp)
korvel_add_wine_test(test_sim_probe ${_t}/sim/test_sim_probe.cpp)
korvel_add_wine_test(test_sim_service ${_t}/sim/test_sim_service.cpp)
korvel_add_wine_test(test_sim_goods ${_t}/sim/test_sim_goods.cpp)
