# The man pages describe every subcommand and option the programs' --help texts name.
add_test(NAME manpage_korvel_cli
  COMMAND ${DIR}/check-manpage.sh $<TARGET_FILE:korvel-cli> ${PROJECT_SOURCE_DIR}/packaging/man/korvel-cli.1 subcommands)
add_test(NAME manpage_korvel_sim
  COMMAND ${DIR}/check-manpage.sh $<TARGET_FILE:korvel-sim> ${PROJECT_SOURCE_DIR}/packaging/man/korvel-sim.1)
