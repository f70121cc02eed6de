# Checks the title line of the manual page PAGE that the build made: it
# names the version VERSION and the date of that version's entry in the
# changes CHANGES, as `man` shows them at the foot of the page:
#   cmake -DPAGE=<page> -DCHANGES=<CHANGELOG.md> -DVERSION=<version> -P manual_title_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/changes.cmake)
brindle4_release_date("${CHANGES}" "${VERSION}" date)
file(STRINGS "${PAGE}" titles REGEX "^\\.TH ")
set(expected ".TH BRINDLE4 1 ${date} \"brindle4 ${VERSION}\" \"User Commands\"")
if(NOT titles STREQUAL expected)
  message(FATAL_ERROR "${PAGE}: the title line is\n  ${titles}\nnot\n  ${expected}")
endif()
message(STATUS "${PAGE}: ${titles}")
