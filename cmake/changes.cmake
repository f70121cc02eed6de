# Reading CHANGELOG.md, whose entries, newest first, each begin with a
# heading "## <version> (<yyyy>-<mm>-<dd>)". The Debian changelog maker
# (debian_changelog.cmake) reads every entry, the manual page takes the
# date of the first one for its title line, and a test checks that date on
# the page the build made (manual_title_test.cmake). Included both by the
# project and by scripts run with `cmake -P`.

# Splits the heading LINE of the file CHANGES into PREFIX_VERSION,
# PREFIX_YEAR, PREFIX_MONTH and PREFIX_DAY (two digits each, as written);
# fails, naming the file, when LINE is no such heading.
function(brindle4_changes_heading changes line prefix)
  if(NOT line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    message(FATAL_ERROR "${changes}: \"${line}\" is not \"## <version> (<yyyy>-<mm>-<dd>)\"")
  endif()
  set(${prefix}_VERSION "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${prefix}_YEAR "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(${prefix}_MONTH "${CMAKE_MATCH_3}" PARENT_SCOPE)
  set(${prefix}_DAY "${CMAKE_MATCH_4}" PARENT_SCOPE)
endfunction()

# Sets OUT to the date, as <yyyy>-<mm>-<dd>, of the first entry of the file
# CHANGES, which must be VERSION, the version being built.
function(brindle4_release_date changes version out)
  file(STRINGS "${changes}" headings REGEX "^## " LIMIT_COUNT 1)
  if(headings STREQUAL "")
    message(FATAL_ERROR "${changes} has no entry: add one for ${version}")
  endif()
  brindle4_changes_heading("${changes}" "${headings}" first)
  if(NOT first_VERSION STREQUAL version)
    message(FATAL_ERROR "${changes} begins with version \"${first_VERSION}\", "
                        "not ${version}: add its entry")
  endif()
  set(${out} "${first_YEAR}-${first_MONTH}-${first_DAY}" PARENT_SCOPE)
endfunction()
