# The tests that only a Windows build has. Included by the top-level
# CMakeLists.txt in place of the POSIX program and terminal tests.

# The console side of the Win32 platform, on a console of its own. Under
# Wine that takes a terminal: the tests run on a pseudo-terminal.
add_executable(win32_console_tests platform/win32_console_test.cpp)
target_link_libraries(win32_console_tests PRIVATE platform GTest::gtest_main)
if(CMAKE_CROSSCOMPILING)
  set_target_properties(win32_console_tests PROPERTIES CROSSCOMPILING_EMULATOR
    "${BRINDLE4_ENV};${BRINDLE4_WINE_ENV};sh;${CMAKE_SOURCE_DIR}/cmake/on-terminal.sh;${BRINDLE4_WINE}")
endif()
gtest_discover_tests(win32_console_tests DISCOVERY_TIMEOUT 60)

# brindle4.exe run as Windows runs it, by a Windows program: what only
# Windows has (sharing, devices, the console's absence).
add_executable(win32_program_tests builder/win32_program_test.cpp)
target_compile_definitions(win32_program_tests PRIVATE
  BRINDLE4_BINARY_NAME="$<TARGET_FILE_NAME:brindle4>")
add_dependencies(win32_program_tests brindle4)
target_link_libraries(win32_program_tests PRIVATE test_support GTest::gtest_main)
gtest_discover_tests(win32_program_tests DISCOVERY_TIMEOUT 60)

if(CMAKE_CROSSCOMPILING)
  # The end-to-end tests of the program (builder/program_test.cpp) are a
  # POSIX program: they are built for this machine, in a build tree of
  # their own, and run brindle4.exe under Wine, so that their byte-exact
  # cases hold on both systems. Left out are the cases whose surroundings
  # are made with POSIX means that Wine answers for itself, not the program:
  # it cannot start under an address-space limit or on a small stack, dies
  # of SIGXFSZ under a file-size limit, breaks with closed standard streams,
  # refuses a prefix of another user, cannot take a current directory
  # deeper than PATH_MAX (nor can Windows), turns an ignored SIGINT into
  # Ctrl+C again, and sends what is written to a link to /dev/stdout
  # elsewhere.
  set(BRINDLE4_NOT_UNDER_WINE
    TooLittleMemoryForTheTextsAtStartUp
    RunsOnASmallStack
    FileSizeLimitIsADiskFull
    ClosedStandardStreamsKeepTheConsoleOutOfTheFiles
    RunsWhereTheParentDirectoryMayNotBeSearched
    RunsInADirectoryDeeperThanThePathLimit
    InterruptIgnoredByTheCallerStaysIgnored
    LoadFileStandardOutputThroughALinkGoesDownThePipe)
  list(TRANSFORM BRINDLE4_NOT_UNDER_WINE PREPEND "ProgramTest.")
  list(JOIN BRINDLE4_NOT_UNDER_WINE ":" BRINDLE4_NOT_UNDER_WINE)
  include(ExternalProject)
  set(BRINDLE4_HOST_BUILD ${CMAKE_BINARY_DIR}/host)
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(BRINDLE4_HOST_BUILD_COMMAND $(MAKE) program_tests)  # shares the jobs of the build
  else()
    set(BRINDLE4_HOST_BUILD_COMMAND ${CMAKE_COMMAND} --build . --target program_tests)
  endif()
  ExternalProject_Add(host_program_tests_build
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${BRINDLE4_HOST_BUILD}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    BUILD_COMMAND ${BRINDLE4_HOST_BUILD_COMMAND}
    BUILD_BYPRODUCTS ${BRINDLE4_HOST_BUILD}/program_tests
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  add_executable(host_program_tests IMPORTED GLOBAL)
  set_target_properties(host_program_tests PROPERTIES
    IMPORTED_LOCATION ${BRINDLE4_HOST_BUILD}/program_tests
    # Run on this machine, with the program and its runner named.
    CROSSCOMPILING_EMULATOR
      "${BRINDLE4_ENV};${BRINDLE4_WINE_ENV};BRINDLE4_PROGRAM=$<TARGET_FILE:brindle4>;BRINDLE4_RUNNER=${BRINDLE4_WINE}")
  gtest_discover_tests(host_program_tests
    TEST_PREFIX "wine."
    TEST_FILTER "-${BRINDLE4_NOT_UNDER_WINE}"
    DISCOVERY_TIMEOUT 60)
endif()
