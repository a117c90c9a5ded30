# Run by CPack before it packs (CPACK_PRE_BUILD_SCRIPTS): the directories
# of the staged files get 0755 whatever the builder's umask made them (it
# takes part in every mkdir). The files have their modes from install():
# 0755 for programs, 0644 for the rest. Every staged file is made newer
# than SOURCE_DATE_EPOCH, so that rpmbuild, which clamps newer times to it,
# gives them all that one time: a file's time on disk is when it was
# checked out.
if(EXISTS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  file(CHMOD_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
       DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                             WORLD_EXECUTE)
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  foreach(path IN LISTS staged)
    file(TOUCH_NOCREATE "${path}")
  endforeach()
endif()
