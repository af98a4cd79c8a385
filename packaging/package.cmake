# Installation and the Debian package. Included once from the top
# CMakeLists.txt; everything about installing TALVINE lives here.
#
#   cmake -S . -B build-package -DCMAKE_INSTALL_PREFIX=/usr -DTALVINE_TESTS=OFF
#   cmake --build build-package
#   (cd build-package && cpack -G DEB)      # talvine_<version>_<arch>.deb
#
# The program finds its catalogue in TALVINE_DATA_DIR, which is compiled in
# from CMAKE_INSTALL_PREFIX; the package is therefore laid out under that same
# prefix, and the DEB generator refuses any prefix but /usr (see
# package-config.cmake).

# Installed files are 0644 whatever the umask of the build (the executable is
# 0755); the package's folders are made 0755 by package-prebuild.cmake, since
# cmake --install creates them with the umask.
set(TALVINE_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The executable and the star catalogue are installed by the rules beside
# their targets above; the shower table joins them once it is in data/.
if(EXISTS ${CMAKE_SOURCE_DIR}/data/showers.csv)
  install(FILES data/showers.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/talvine
          PERMISSIONS ${TALVINE_FILE_PERMISSIONS})
endif()

# Debian wants manual pages and changelogs compressed with gzip -9n (no name,
# no time stamp, so that the package is reproducible).
find_program(TALVINE_GZIP gzip REQUIRED)
set(TALVINE_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
function(talvine_gzip source name)
  set(copy ${TALVINE_PACKAGING_OUT}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TALVINE_PACKAGING_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${TALVINE_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()
talvine_gzip(${CMAKE_SOURCE_DIR}/docs/talvine.1 talvine.1)
talvine_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog changelog)
add_custom_target(talvine_package_files ALL
  DEPENDS ${TALVINE_PACKAGING_OUT}/talvine.1.gz ${TALVINE_PACKAGING_OUT}/changelog.gz)

install(FILES ${TALVINE_PACKAGING_OUT}/talvine.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 PERMISSIONS ${TALVINE_FILE_PERMISSIONS})
install(FILES packaging/talvine.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications PERMISSIONS ${TALVINE_FILE_PERMISSIONS})
install(FILES packaging/talvine.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        PERMISSIONS ${TALVINE_FILE_PERMISSIONS})
# The licences: Debian's machine-readable copyright file (the project's code,
# the font, the catalogue) and the font's own notice and licence in full.
install(FILES packaging/copyright ${TALVINE_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${TALVINE_FILE_PERMISSIONS})
install(FILES src/platform/font8x14.LICENSE.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        PERMISSIONS ${TALVINE_FILE_PERMISSIONS})

# The Debian package.
set(TALVINE_MAINTAINER "Equipe TALVINE <maintainers@users.noreply.c-seed-4ed83879.example>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")
set(CPACK_PACKAGE_NAME talvine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Equipe TALVINE")
set(CPACK_PACKAGE_CONTACT "${TALVINE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive logbook for a night of meteor watching")
set(CPACK_PACKAGE_DESCRIPTION [=[
TALVINE is a logbook for amateur astronomers who count a shower's meteors
for a statistical study of its activity. It shows a live all-sky chart of
the 2000 brightest stars, redrawn every second for the local sidereal time,
beside a panel of times, counts and hourly rates. Each meteor is plotted on
the chart with the mouse or the arrow keys, or counted with one key; notes
can be typed at any moment. Every event is appended at once to a plain-text
log in the layout the study's tools read.

The screens are in French, on an emulated 640x350, 16-colour DOS-era display
with a night palette that keeps the observer's eyes dark-adapted. A headless
mode runs a watch from a script, for tests and for reproducing a watch.

talvine study gathers many observers' reports (the IMO's CSV files) in an
SQLite database and draws a shower's activity profile, ZHR against solar
longitude by the IMO's quick-look method, and its population index.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/package-prebuild.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/package-config.cmake)
set(CPACK_GENERATOR DEB)
include(CPack)
