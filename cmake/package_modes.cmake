# The modes in the package, the same whatever the umask of whoever builds
# it, so that every build of the same tree gives the same bytes. Run by
# cpack twice: before the package is made (CPACK_PRE_BUILD_SCRIPTS), on the
# tree it packs, and after (CPACK_POST_BUILD_SCRIPTS), on the .deb.

# Before: the folders install made get the umask's modes (0700 under
# umask 077, which dpkg would give /usr/bin); they get the usual 0755.
if(NOT DEFINED CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  foreach(folder IN LISTS folders CPACK_TEMPORARY_DIRECTORY)
    if(IS_DIRECTORY "${folder}")
      file(CHMOD "${folder}" DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
  return()
endif()

# After: cpack gives the members of the .deb's ar archive the modes its
# temporary files got from the umask; dpkg-deb writes 0644 for them, and
# so does this.
find_program(dd dd REQUIRED)
set(mode_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${mode_file}" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  # After the 8 bytes of "!<arch>\n", each member: a 60-byte header (its
  # mode the 8 bytes from 40, its size the 10 from 48), then its bytes,
  # padded to an even count.
  set(offset 8)
  while(offset LESS size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 length)
    string(STRIP "${length}" length)
    if(NOT length MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(COMMAND "${dd}" "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
      INPUT_FILE "${mode_file}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: cannot set the mode of the ar member at byte ${offset}")
    endif()
    math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()
file(REMOVE "${mode_file}")
