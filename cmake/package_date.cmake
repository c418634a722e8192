# Read by cpack as the package is made (CPACK_PROJECT_CONFIG_FILE): the
# same build gives the same package, byte for byte. cpack dates every file,
# archive and archive member SOURCE_DATE_EPOCH; where it is not set, it is
# set here to the time of the checkout's last commit, else the first day of
# 2000, as the flashing media are dated.
set(date "$ENV{SOURCE_DATE_EPOCH}")
if(date STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_QZ_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT date MATCHES "^[0-9]+$")
    set(date 946684800)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${date}")
elseif(NOT date MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${date}\", not a number of seconds")
endif()
