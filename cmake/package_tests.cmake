# The checks of the package that cpack makes in this build tree, as CTest
# tests (the `package` and `windows` workflows make the package, then run
# them): the Debian package's control fields, files, manual page, lintian
# and an installation under a scratch root; the zip's files, texts and
# the program's resources; in both, the example as in examples/, a run of
# the package's program on it, and a second build from another folder that
# gives the same bytes. The checks are cmake/package-checks.sh; none
# installs anything on this machine. Included by cmake/install.cmake after
# CPack, when BRINDLE4_PACKAGE_TESTS is on.

find_program(BRINDLE4_BASH bash REQUIRED)
if(WIN32)
  set(package ${PROJECT_BINARY_DIR}/${BRINDLE4_ZIP_NAME}.zip)
  # The configure preset of the second build: the Windows program alone.
  set(preset windows)
  set(checks unpack files texts resources reproducible)
  if(BRINDLE4_TESTS)
    list(APPEND checks example)  # the zip's program runs under Wine
  endif()
else()
  # The name that CPack gives (DEB-DEFAULT), with dpkg's architecture.
  find_program(BRINDLE4_DPKG dpkg REQUIRED)
  execute_process(COMMAND ${BRINDLE4_DPKG} --print-architecture
                  OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(package ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${architecture}.deb)
  set(preset package)
  set(checks unpack control files example manual lintian install reproducible)
endif()

set(work ${PROJECT_BINARY_DIR}/package-checks)
foreach(check IN LISTS checks)
  set(test package.${check})
  set(command ${BRINDLE4_BASH} ${CMAKE_CURRENT_LIST_DIR}/package-checks.sh ${check})
  if(check STREQUAL "example" AND WIN32)
    list(APPEND command ${BRINDLE4_ENV} ${BRINDLE4_WINE_ENV} ${BRINDLE4_WINE_RUN} ${BRINDLE4_WINE})
  endif()
  add_test(NAME ${test} COMMAND ${command})
  set_tests_properties(${test} PROPERTIES ENVIRONMENT
    "PACKAGE=${package};SOURCE=${PROJECT_SOURCE_DIR};WORK=${work};VERSION=${PROJECT_VERSION};PRESET=${preset};OBJCOPY=${CMAKE_OBJCOPY}")
  # Every check but the second build looks into the unpacked package.
  if(check STREQUAL "unpack")
    set_tests_properties(${test} PROPERTIES FIXTURES_SETUP brindle4_unpacked_package)
  elseif(NOT check MATCHES "^(lintian|install|reproducible)$")
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED brindle4_unpacked_package)
  endif()
endforeach()
# The second build runs a build of its own.
set_tests_properties(package.reproducible PROPERTIES PROCESSORS 4)
