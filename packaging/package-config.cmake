# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE).
#
# The program looks for its catalogue in the data folder of the prefix it was
# configured with, and a Debian package installs under /usr: a package made
# from a build configured for another prefix would install a program that
# cannot find its catalogue.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR
    "talvine: a Debian package installs under /usr, but this build was configured for "
    "${CPACK_PACKAGING_INSTALL_PREFIX}; configure it with -DCMAKE_INSTALL_PREFIX=/usr")
endif()
