# Run by CPack once it has packed (CPACK_POST_BUILD_SCRIPTS). What CPack
# writes depends on the builder in two ways that no setting reaches: the
# members of a .deb carry the modes of the files CPack made them from (the
# umask), and its Installed-Size counts what the directories take on the
# disk (the file system); a zip lists its files in the order the staging
# directory reads them (the file system again). So a .deb is packed again
# by dpkg-deb, whose archives are sorted and timed SOURCE_DATE_EPOCH, from
# its own files with their modes set (0755 for directories and programs,
# 0644 for the rest) and its size counted from the files' lengths; a zip is
# packed again in the order of its names.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    find_program(dpkg_deb dpkg-deb REQUIRED)
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND "${dpkg_deb}" --raw-extract "${package}" "${tree}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-deb cannot take ${package} apart")
    endif()
    file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
    set(kib 0)
    foreach(path IN LISTS files)
      if(IS_DIRECTORY "${tree}/${path}")
        file(CHMOD "${tree}/${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                 WORLD_READ WORLD_EXECUTE)
        if(NOT path MATCHES "^DEBIAN")
          math(EXPR kib "${kib} + 1")
        endif()
      elseif(path MATCHES "^usr/bin/")
        file(CHMOD "${tree}/${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                 WORLD_READ WORLD_EXECUTE)
      else()
        file(CHMOD "${tree}/${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      endif()
      if(NOT IS_DIRECTORY "${tree}/${path}" AND NOT path MATCHES "^DEBIAN/")
        file(SIZE "${tree}/${path}" bytes)
        math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
      endif()
    endforeach()
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kib}" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    file(REMOVE "${package}")
    execute_process(COMMAND "${dpkg_deb}" --root-owner-group -Zgzip -z9 --build "${tree}" "${package}"
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    file(REMOVE_RECURSE "${tree}")
    if(failed)
      message(FATAL_ERROR "dpkg-deb cannot pack ${package} again")
    endif()
  elseif(package MATCHES "\\.zip$")
    execute_process(COMMAND "${CPACK_KALVERO_PYTHON}" "${CPACK_KALVERO_SOURCE_DIR}/packaging/sorted_zip.py" "${package}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot pack ${package} again")
    endif()
  endif()
endforeach()
