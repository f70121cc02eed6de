# The end-to-end tests of the program (builder/program_test.cpp) in a
# Windows build made on Linux; included by builder/CMakeLists.txt. They are
# a POSIX program: they are built for this machine, in a build tree of
# their own, and run brindle4.exe under Wine, so that their byte-exact
# cases hold on both systems. Left out are the cases whose surroundings
# are made with POSIX means that Wine answers for itself, not the program:
# it cannot start under an address-space limit or on a small stack, dies
# of SIGXFSZ under a file-size limit, breaks with closed standard streams,
# refuses a prefix of another user, cannot take a current directory deeper
# than PATH_MAX (nor can Windows), turns an ignored SIGINT into Ctrl+C
# again, sends what is written to a link to /dev/stdout elsewhere, passes a
# link to nothing over for a name in another case (Windows holds no two
# names that differ in case alone), gives a standard stream inherited from
# a POSIX parent no file identity (the Windows program tests redirect the
# streams as Windows does), waits for room in a full pipe in its own way,
# not in a poll that the test can see, and ends at SIGTERM, SIGHUP,
# SIGQUIT and the other POSIX signals, which no Windows program is sent (nor
# an endless dump or a FIFO that they would end).
set(BRINDLE4_NOT_UNDER_WINE
  TooLittleMemoryForTheTextsAtStartUp
  RunsOnASmallStack
  FileSizeLimitIsADiskFull
  AWriteThatWritesNothingIsReported
  ClosedStandardStreamsKeepTheConsoleOutOfTheFiles
  RunsWhereTheParentDirectoryMayNotBeSearched
  RunsInADirectoryDeeperThanThePathLimit
  InterruptIgnoredByTheCallerStaysIgnored
  LoadFileStandardOutputThroughALinkGoesDownThePipe
  ALinkToNothingSpelledAsTheNameIsTakenBeforeAFileInAnotherCase
  StandardStreamOnOneOfTheRunsFilesIsRefused
  ConsoleWaitsForRoomInAFullNonBlockingPipe
  SignalsThatAskTheProgramToEndCloseTheFilesOnWholeLines
  AWaitForRoomOnStandardOutputGivesWayToOneSignal
  AWaitForTheOtherEndOfAFifoGivesWayToOneSignal
  AnEndlessDumpIsBroken
  NoLineGoesToAClosedStandardErrorOrToARunsFile
  NoLineGoesToARunsFileNotOpenedYet)
list(TRANSFORM BRINDLE4_NOT_UNDER_WINE PREPEND "ProgramTest.")
list(JOIN BRINDLE4_NOT_UNDER_WINE ":" BRINDLE4_NOT_UNDER_WINE)
include(ExternalProject)
set(BRINDLE4_HOST_BUILD ${PROJECT_BINARY_DIR}/host)
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(BRINDLE4_HOST_BUILD_COMMAND $(MAKE) brindle4_program_tests)  # shares the jobs of the build
else()
  set(BRINDLE4_HOST_BUILD_COMMAND ${CMAKE_COMMAND} --build . --target brindle4_program_tests)
endif()
ExternalProject_Add(brindle4_host_program_tests_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${BRINDLE4_HOST_BUILD}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  BUILD_COMMAND ${BRINDLE4_HOST_BUILD_COMMAND}
  BUILD_BYPRODUCTS ${BRINDLE4_HOST_BUILD}/builder/brindle4_program_tests
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
add_executable(brindle4_host_program_tests IMPORTED GLOBAL)
set_target_properties(brindle4_host_program_tests PROPERTIES
  IMPORTED_LOCATION ${BRINDLE4_HOST_BUILD}/builder/brindle4_program_tests
  # Run on this machine, with the program and its runner named.
  CROSSCOMPILING_EMULATOR
    "${BRINDLE4_ENV};${BRINDLE4_WINE_ENV};BRINDLE4_PROGRAM=$<TARGET_FILE:brindle4>;BRINDLE4_RUNNER=${BRINDLE4_WINE}")
gtest_discover_tests(brindle4_host_program_tests
  TEST_PREFIX "wine."
  TEST_FILTER "-${BRINDLE4_NOT_UNDER_WINE}"
  DISCOVERY_TIMEOUT 60)
