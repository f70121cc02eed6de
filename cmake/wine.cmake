# The tests of a Windows build made on Linux: GoogleTest built from its
# sources for the target, and every test program run under Wine, with a
# Wine prefix of its own inside the build tree. Included by the top-level
# CMakeLists.txt before the test programs are made.

# Debian packages no GoogleTest for mingw-w64, but its "googletest" package
# ships the sources.
set(BRINDLE4_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH
  "GoogleTest sources, built for the target when cross-building")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${BRINDLE4_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

find_program(BRINDLE4_ENV NAMES env REQUIRED)
find_program(BRINDLE4_WINE NAMES wine wine64 PATHS /usr/lib/wine REQUIRED)
find_program(BRINDLE4_WINEBOOT NAMES wineboot REQUIRED)
set(BRINDLE4_WINEPREFIX "${PROJECT_BINARY_DIR}/wineprefix")
# Wine's environment for every run: the prefix, and no debugging chatter.
set(BRINDLE4_WINE_ENV "WINEPREFIX=${BRINDLE4_WINEPREFIX}" "WINEDEBUG=-all")

# The prefix is made once, by the build, so that the tests never race to
# make it. Wine prints one harmless error while it does (rundll32.exe of the
# 32-bit part is missing).
add_custom_command(
  OUTPUT ${BRINDLE4_WINEPREFIX}/system.reg
  COMMAND ${BRINDLE4_ENV} ${BRINDLE4_WINE_ENV} ${BRINDLE4_WINEBOOT} -i
  COMMENT "Making the Wine prefix for the tests"
  VERBATIM)
add_custom_target(brindle4_wine_prefix ALL DEPENDS ${BRINDLE4_WINEPREFIX}/system.reg)

# Every test program runs under Wine through wine-run.sh, which starts it
# once more when Wine failed to start it, and only then; its own test says
# what it starts again.
find_program(BRINDLE4_SH NAMES sh REQUIRED)
set(BRINDLE4_WINE_RUN ${BRINDLE4_SH} ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
add_test(NAME wine_run_starts_again_only_a_start_that_failed
  COMMAND ${BRINDLE4_SH} ${CMAKE_CURRENT_LIST_DIR}/wine-run-test.sh
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

# Test programs made from here on run under Wine, also when their tests are
# listed; the listing happens when the tests run, not when they are built.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${BRINDLE4_ENV} ${BRINDLE4_WINE_ENV} ${BRINDLE4_WINE_RUN} ${BRINDLE4_WINE})
# The emulator of the test programs that need a console: Wine gives one only
# on a terminal, so they run on a pseudo-terminal (on-terminal.sh).
set(BRINDLE4_WINE_ON_TERMINAL
  ${BRINDLE4_ENV} ${BRINDLE4_WINE_ENV} ${BRINDLE4_WINE_RUN}
  ${BRINDLE4_SH} ${CMAKE_CURRENT_LIST_DIR}/on-terminal.sh ${BRINDLE4_WINE})
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
