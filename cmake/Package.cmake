# Installing the program, and its Debian package: `cmake --build build --target package` (or
# scripts/package.sh, a release build with the distribution's hardening flags). Everything the
# program needs at run time is inside the executable; the rest is for the desktop and the shell.

# Instrumented builds (sanitizers, fuzzing) are never packaged.
if(TM_BUILD_FUZZ OR TM_SANITIZE)
  return()
endif()

include(GNUInstallDirs)

set(TM_PACKAGE_FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/package)
set(TM_PACKAGE_BUILD ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${TM_PACKAGE_BUILD})

install(TARGETS tuvik-mirtan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TM_PACKAGE_FILES}/tuvik-mirtan.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${TM_PACKAGE_FILES}/tuvik-mirtan.metainfo.xml
               ${TM_PACKAGE_BUILD}/tuvik-mirtan.metainfo.xml @ONLY)
install(FILES ${TM_PACKAGE_BUILD}/tuvik-mirtan.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 128)
  install(FILES ${TM_PACKAGE_FILES}/tuvik-mirtan-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tuvik-mirtan.png)
endforeach()
install(FILES ${TM_PACKAGE_FILES}/tuvik-mirtan.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${TM_PACKAGE_FILES}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tuvik-mirtan)

# The manual page and the bash completion are made by the program from its tables of commands
# and options, so they never fall behind --help.
add_custom_command(
  OUTPUT ${TM_PACKAGE_BUILD}/tuvik-mirtan.1.gz
  COMMAND sh -c "'$<TARGET_FILE:tuvik-mirtan>' --print-manual-page | gzip -9n > tuvik-mirtan.1.gz"
  WORKING_DIRECTORY ${TM_PACKAGE_BUILD}
  DEPENDS tuvik-mirtan
  VERBATIM)
add_custom_command(
  OUTPUT ${TM_PACKAGE_BUILD}/tuvik-mirtan.bash
  COMMAND sh -c "'$<TARGET_FILE:tuvik-mirtan>' --print-bash-completion > tuvik-mirtan.bash"
  WORKING_DIRECTORY ${TM_PACKAGE_BUILD}
  DEPENDS tuvik-mirtan
  VERBATIM)
add_custom_command(
  OUTPUT ${TM_PACKAGE_BUILD}/changelog.gz
  COMMAND sh -c "gzip -9n < '${TM_PACKAGE_FILES}/changelog' > changelog.gz"
  WORKING_DIRECTORY ${TM_PACKAGE_BUILD}
  DEPENDS ${TM_PACKAGE_FILES}/changelog
  VERBATIM)
add_custom_target(tm_package_files ALL
                  DEPENDS ${TM_PACKAGE_BUILD}/tuvik-mirtan.1.gz ${TM_PACKAGE_BUILD}/tuvik-mirtan.bash
                          ${TM_PACKAGE_BUILD}/changelog.gz)
install(FILES ${TM_PACKAGE_BUILD}/tuvik-mirtan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TM_PACKAGE_BUILD}/tuvik-mirtan.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tuvik-mirtan)
install(FILES ${TM_PACKAGE_BUILD}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tuvik-mirtan)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tuvik-mirtan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tuvik-mirtan_<version>_amd64.deb
set(CPACK_PACKAGE_CONTACT "Tuvik Mirtan developers <tuvik-mirtan@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and configure the controllers on an RS-485 bus")
file(READ ${TM_PACKAGE_FILES}/description.txt CPACK_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TM_PACKAGE_FILES}/description.txt)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from the libraries the executable links
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
