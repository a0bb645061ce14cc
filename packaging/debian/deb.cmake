# The Debian package, built by CPack from the deb preset (a release build for
# /usr with Debian's hardening flags): cd build/deb && cpack -G DEB.
include(GNUInstallDirs)

set(ZHASNIK_MAINTAINER "Zhasník systému <zhasnik@example.org>"
    CACHE STRING "The Debian package's maintainer; packagers set the real one")

# The manual page and the changelog go in compressed as Debian wants them.
set(docs ${CMAKE_CURRENT_BINARY_DIR}/debian)
add_custom_command(
  OUTPUT ${docs}/zhasnik.1.gz ${docs}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/debian/zhasnik.1 > ${docs}/zhasnik.1.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog > ${docs}/changelog.gz
  DEPENDS debian/zhasnik.1 debian/changelog
  VERBATIM)
add_custom_target(debian_docs ALL DEPENDS ${docs}/zhasnik.1.gz ${docs}/changelog.gz)
install(FILES ${docs}/zhasnik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zhasnik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "power-off timer with a Czech user interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Zhasník systému switches the computer off unattended, either when the wall\n"
    "clock reaches a chosen time or after a chosen duration has run down, with\n"
    "pause, continue and reset. While a power-off is pending the window can be\n"
    "hidden to an animated tray icon, and a minute before it a desktop\n"
    "notification says so. The power-off is immediate and forced: it asks\n"
    "systemd-logind, and the session must be allowed to power off without a\n"
    "password. The user interface is in Czech.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZHASNIK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZHASNIK_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no library link shows: the power-off goes to logind over the system
# bus. Wayland sessions want Qt's Wayland plugin (without it Qt falls back to
# XWayland, so it is recommended, not required); the window's stand-in font;
# the X screen saver, DPMS and XFixes libraries, looked up at run time to
# still the tray icon while the screen is off or no XEmbed tray is there
# (without them it only moves on where nobody sees it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "default-logind | logind, default-dbus-system-bus | dbus-system-bus")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-liberation, libxss1, libxext6, libxfixes3")
include(CPack)
