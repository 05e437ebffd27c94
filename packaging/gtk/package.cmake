# The Debian package quenlix_<version>_amd64.deb, made by CPack's DEB generator from the
# install rules: `cpack -G DEB` in the build folder (scripts/package does it for a release
# build). Dependencies come from dpkg-shlibdeps, and ICU's by name. There are no maintainer scripts: the
# desktop and icon caches are refreshed by the triggers of desktop-file-utils and
# hicolor-icon-theme. The archive's time stamps are SOURCE_DATE_EPOCH's.
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in" "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog" @ONLY)
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz"
  COMMAND "${QUENLIX_GZIP}" -n -9 -c "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog"
          > "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz"
  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog")
add_custom_target(quenlix_changelog ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/copyright" "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenlix)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR quenlix)
set(CPACK_PACKAGE_CONTACT "quenlix <packages@quenlix.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Quenlix voice-chat service")
set(CPACK_PACKAGE_DESCRIPTION "The Quenlix voice-chat service in a window of its own, with push-to-talk
on a key that works whichever window is in front, and signing in through
the browser (quenlix:// links).")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUENLIX_SERVICE_ORIGIN}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ICU is loaded by name when a domain first needs it (framework/src/url/idna_icu.cpp), so
# dpkg-shlibdeps cannot see it: name the package of the version built against.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUENLIX_PACKAGE_ICU REQUIRED icu-uc)
string(REGEX MATCH "^[0-9]+" _icu_major "${QUENLIX_PACKAGE_ICU_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libicu${_icu_major}")
include(CPack)
