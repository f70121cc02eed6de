# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE): the
# dates in the package are those of the sources, so that the same sources
# give the same bytes. CPack puts SOURCE_DATE_EPOCH in place of every date
# in a .deb and a zip; when the environment does not set it, it is taken
# from the last commit of the source tree.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_BRINDLE4_GIT)
  execute_process(
    COMMAND "${CPACK_BRINDLE4_GIT}" -C "${CPACK_BRINDLE4_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(WARNING "no SOURCE_DATE_EPOCH and no commit to take it from: "
                  "the package carries today's dates")
endif()
