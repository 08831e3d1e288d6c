# The printable service protocol read from the history: the document model
# and template (core).
target_sources(korvel_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/Template.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ProtocolExchange.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Protocol.cpp)
include(GNUInstallDirs)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/Protocol.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  KORVEL_PROTOCOL_DATA_DIR="${CMAKE_INSTALL_FULLDATADIR}/korvel")

# Painting a filled protocol with Qt's text document (Qt Gui only), shared by
# the window and the korvel-protocol renderer that korvel-cli runs. A build
# without Qt (the Windows core build) has no renderer.
if(NOT WIN32 OR TARGET Qt6::Widgets)
  find_package(Qt6 REQUIRED COMPONENTS Gui PrintSupport GLOBAL)
  add_library(korvel_protocol_render STATIC ${CMAKE_CURRENT_SOURCE_DIR}/ProtocolRender.cpp)
  target_include_directories(korvel_protocol_render PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # korvel_core: the one wording of a failed save.
  target_link_libraries(korvel_protocol_render PUBLIC Qt6::Gui korvel_core)
  target_link_libraries(korvel_gui PUBLIC korvel_protocol_render Qt6::PrintSupport)
endif()

# The template a company may edit, beside the programs in the build tree and
# in the installed data folder.
set(KORVEL_PROTOCOL_TEMPLATE ${PROJECT_SOURCE_DIR}/templates/protocol/protokol.html)
configure_file(${KORVEL_PROTOCOL_TEMPLATE} ${PROJECT_BINARY_DIR}/protokol.html COPYONLY)
configure_file(${KORVEL_PROTOCOL_TEMPLATE} ${PROJECT_BINARY_DIR}/tools/cli/protokol.html COPYONLY)
install(FILES ${KORVEL_PROTOCOL_TEMPLATE} DESTINATION ${CMAKE_INSTALL_DATADIR}/korvel)
