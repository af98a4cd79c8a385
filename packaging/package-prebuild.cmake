# Run by cpack after installing into its staging folder and before packing it
# (CPACK_PRE_BUILD_SCRIPTS). cmake --install creates the folders that hold the
# installed files with the build's umask, whatever the declared permissions;
# a package must hold 0755 folders however strict the umask of its builder.
file(GLOB_RECURSE talvine_staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS talvine_staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
