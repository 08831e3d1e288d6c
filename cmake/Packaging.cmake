# Installation layout and the Debian package (cpack -G DEB, see scripts/package).
include(GNUInstallDirs)

set(KORVEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS korvel-serwis korvel-cli korvel-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KORVEL_PACKAGING_DIR}/korvel-serwis.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KORVEL_PACKAGING_DIR}/icons/korvel-serwis.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${KORVEL_PACKAGING_DIR}/icons/korvel-serwis-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME korvel-serwis.png)
endforeach()
install(FILES ${KORVEL_PACKAGING_DIR}/completion/korvel-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${KORVEL_PACKAGING_DIR}/udev/60-korvel-serwis.rules DESTINATION lib/udev/rules.d)

# Debian wants man pages and the changelog compressed with gzip -9n.
set(_gz_dir ${PROJECT_BINARY_DIR}/packaging)
set(_gz_outputs)
foreach(page korvel-cli.1 korvel-sim.1 korvel-serwis.1)
  add_custom_command(OUTPUT ${_gz_dir}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_gz_dir}
    COMMAND gzip -9n -c ${KORVEL_PACKAGING_DIR}/man/${page} > ${_gz_dir}/${page}.gz
    DEPENDS ${KORVEL_PACKAGING_DIR}/man/${page} VERBATIM)
  list(APPEND _gz_outputs ${_gz_dir}/${page}.gz)
  # The pages are Polish: man finds them under pl/ for a Polish locale; the
  # same page under man1 serves every other locale, so that "man korvel-cli"
  # never comes back empty on a desktop set to another language.
  install(FILES ${_gz_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/pl/man1)
  install(FILES ${_gz_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${_gz_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_gz_dir}
  COMMAND gzip -9n -c ${KORVEL_PACKAGING_DIR}/changelog > ${_gz_dir}/changelog.gz
  DEPENDS ${KORVEL_PACKAGING_DIR}/changelog VERBATIM)
list(APPEND _gz_outputs ${_gz_dir}/changelog.gz)
add_custom_target(korvel_packaging_files ALL DEPENDS ${_gz_outputs})
install(FILES ${_gz_dir}/changelog.gz ${KORVEL_PACKAGING_DIR}/copyright ${PROJECT_SOURCE_DIR}/docs/przewodnik.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvel-serwis)
install(FILES ${KORVEL_PACKAGING_DIR}/pl.korvel.serwis.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KORVEL_PACKAGING_DIR}/lintian/korvel-serwis DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel-serwis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zespół KORVEL Serwis <serwis@korvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for KORVEL fiscal receipt printers")
set(CPACK_PACKAGE_DESCRIPTION
    "KORVEL Serwis finds a KORVEL fiscal printer on a serial or USB port, reads
its state, programs its header, NIP, VAT rates and clock, fiscalizes it,
prints reports and a test receipt, compiles and sends command sequences,
keeps taxpayer entity files and shows every frame in a log monitor. The
package also holds korvel-cli, the same operations for scripted work, and
korvel-sim, a virtual printer on a pseudo-terminal.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvel.example/serwis")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
