# Installing and packaging. `cmake --install` puts the program in bin/, its
# manual page, compressed, in share/man/man1/ and the licence and the
# changes, with the bundled example, in share/doc/brindle4/ under the
# prefix; CPack makes a Debian package of the same files (`cpack -G DEB`,
# or the `package` workflow preset, which checks it too). A Windows build
# installs brindle4.exe, the Windows form of the manual as plain text
# (brindle4.txt), the licence (LICENSE.txt) and the example folder side by
# side, for a zip (`cpack -G ZIP`, or the `windows` workflow preset).
include(GNUInstallDirs)

set(BRINDLE4_MAINTAINER "brindle4 maintainers <brindle4@example.org>"
    CACHE STRING "Maintainer named in the packages: \"Name <address>\"")

# --- The manual page ----------------------------------------------------------
# doc/brindle4.1 is written by hand; the build fills in the project version
# and its date, that of the version's entry in CHANGELOG.md
# (@PROJECT_VERSION@ and @BRINDLE4_RELEASE_DATE@ on its title line). It
# holds the Windows form too, in blocks that the number register W selects.
include(${CMAKE_CURRENT_LIST_DIR}/changes.cmake)
set(BRINDLE4_CHANGES ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
brindle4_release_date(${BRINDLE4_CHANGES} ${PROJECT_VERSION} BRINDLE4_RELEASE_DATE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BRINDLE4_CHANGES})
set(BRINDLE4_MANUAL_SOURCE ${PROJECT_SOURCE_DIR}/doc/brindle4.1)
set(BRINDLE4_MANUAL ${PROJECT_BINARY_DIR}/man/brindle4.1)
configure_file(${BRINDLE4_MANUAL_SOURCE} ${BRINDLE4_MANUAL} @ONLY)
if(BRINDLE4_TESTS)
  # The title line the build made carries the version and its date.
  add_test(NAME manual_title_carries_the_version_and_its_date
    COMMAND ${CMAKE_COMMAND} -DPAGE=${BRINDLE4_MANUAL} -DCHANGES=${BRINDLE4_CHANGES}
            -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/manual_title_test.cmake)
endif()

if(NOT WIN32)
  find_program(BRINDLE4_GZIP gzip REQUIRED)
  # -n: no name or time in the header, so the same page gives the same
  # bytes; -k keeps the page itself for `man -l`.
  add_custom_command(
    OUTPUT ${BRINDLE4_MANUAL}.gz
    COMMAND ${BRINDLE4_GZIP} -9 -n -k -f ${BRINDLE4_MANUAL}
    DEPENDS ${BRINDLE4_MANUAL}
    COMMENT "Compressing the manual page")
  add_custom_target(brindle4_manual_page ALL DEPENDS ${BRINDLE4_MANUAL}.gz)
  # Made with the program, so that a build of the program alone (the
  # example preset) can be installed.
  add_dependencies(brindle4 brindle4_manual_page)
  install(FILES ${BRINDLE4_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The manual as plain text with CR LF line ends, for systems without `man`:
# `cmake --build <dir> --target brindle4_manual_text` makes
# man/brindle4.txt, and a Windows build makes its Windows form always and
# installs it beside the program.
find_program(BRINDLE4_GROFF groff)
if(BRINDLE4_GROFF)
  set(BRINDLE4_MANUAL_TEXT ${PROJECT_BINARY_DIR}/man/brindle4.txt)
  if(WIN32)
    set(manual_form 1)
  else()
    set(manual_form 0)
  endif()
  add_custom_command(
    OUTPUT ${BRINDLE4_MANUAL_TEXT}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${BRINDLE4_GROFF} -DPAGE=${BRINDLE4_MANUAL}
            -DWINDOWS=${manual_form} -DTEXT=${BRINDLE4_MANUAL_TEXT}
            -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
    DEPENDS ${BRINDLE4_MANUAL} ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
    COMMENT "Writing the manual as plain text")
  if(WIN32)
    add_custom_target(brindle4_manual_text ALL DEPENDS ${BRINDLE4_MANUAL_TEXT})
    install(FILES ${BRINDLE4_MANUAL_TEXT} DESTINATION .)
  else()
    add_custom_target(brindle4_manual_text DEPENDS ${BRINDLE4_MANUAL_TEXT})
  endif()
elseif(WIN32)
  message(WARNING "groff not found: the Windows package will have no brindle4.txt")
endif()

# --- The program --------------------------------------------------------------
if(WIN32)
  install(TARGETS brindle4 RUNTIME DESTINATION .)
else()
  install(TARGETS brindle4 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Stripped (`--strip`, and in the package), the program loses the
  # compilers' version notes in its .comment section too, as Debian's own
  # stripping does.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brindle4\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endif()

# --- The licence and the changes ----------------------------------------------
if(WIN32)
  # LICENSE with CR LF line ends, for Notepad.
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/doc/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)  # LICENSE holds no @name@
  install(FILES ${PROJECT_BINARY_DIR}/doc/LICENSE.txt DESTINATION .)
else()
  # As Debian has them: the licence in its machine-readable copyright format
  # and, for a native package, the changes as changelog.gz (CHANGELOG.md in
  # Debian's changelog format).
  set(package_docs ${PROJECT_BINARY_DIR}/doc)
  add_custom_command(
    OUTPUT ${package_docs}/copyright
    COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
            -DOUTPUT=${package_docs}/copyright
            -P ${PROJECT_SOURCE_DIR}/cmake/debian_copyright.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/debian_copyright.cmake
    COMMENT "Writing the copyright file"
    VERBATIM)
  add_custom_command(
    OUTPUT ${package_docs}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DCHANGES=${PROJECT_SOURCE_DIR}/CHANGELOG.md
            -DOUTPUT=${package_docs}/changelog -DVERSION=${PROJECT_VERSION}
            "-DMAINTAINER=${BRINDLE4_MAINTAINER}"
            -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    COMMAND ${BRINDLE4_GZIP} -9 -n -f ${package_docs}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
            ${PROJECT_SOURCE_DIR}/cmake/changes.cmake
    COMMENT "Writing the changelog"
    VERBATIM)
  add_custom_target(brindle4_package_docs ALL
    DEPENDS ${package_docs}/copyright ${package_docs}/changelog.gz)
  add_dependencies(brindle4 brindle4_package_docs)  # as the manual page
  install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# --- The bundled example ------------------------------------------------------
# examples/ holds the dump, the settings file and, as expected-load.txt (a
# name that no run writes), the load file a run on them must give. The
# packages carry it in a folder of its own: examples/ beside brindle4.exe in
# the zip, /usr/share/doc/brindle4/examples/ in the Debian package, byte for
# byte (CR LF kept, not compressed), so that a run in a copy of it can be
# compared with `cmp` or `fc /b`.
# The package checks (cmake/package_tests.cmake) see that the folder holds
# every file of examples/ and no other.
set(BRINDLE4_EXAMPLE_FILES scan.out TORVELD.INI expected-load.txt)
list(TRANSFORM BRINDLE4_EXAMPLE_FILES PREPEND ${PROJECT_SOURCE_DIR}/examples/)
if(WIN32)
  install(FILES ${BRINDLE4_EXAMPLE_FILES} DESTINATION examples)
else()
  install(FILES ${BRINDLE4_EXAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

# --- Packages -----------------------------------------------------------------

set(CPACK_PACKAGE_NAME brindle4)
set(CPACK_PACKAGE_VENDOR "brindle4")
set(CPACK_PACKAGE_CONTACT "${BRINDLE4_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds the channel load file of a scan")
# The long description, in lines short enough for a package listing.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "brindle4, run in a directory, reads the scan dump scan.out and the\n"
  "settings file TORVELD.INI and writes the channel load file load.txt:\n"
  "two lines for each of the 56 channel codes of the settings file, cut\n"
  "from the first dump line that contains the code. It is a byte-exact\n"
  "port of an MS-DOS utility: its files and console lines are those its\n"
  "users' equipment expects, with CR LF line ends.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRINDLE4_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # brindle4_<version>_<architecture>.deb
# The libraries the program needs, as dpkg-shlibdeps finds them: the
# package preset links the program dynamically, as Debian wants, so that
# the system's updates of the C and C++ libraries reach it.
if(NOT DEFINED CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# Reproducible packages: their dates are the last commit's.
find_package(Git QUIET)
set(CPACK_BRINDLE4_GIT "${GIT_EXECUTABLE}")
set(CPACK_BRINDLE4_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_dates.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # CPack's own name for it, kept for the package checks (include(CPack)
  # leaves CPACK_PACKAGE_FILE_NAME holding the name of a source package).
  set(BRINDLE4_ZIP_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_PACKAGE_FILE_NAME ${BRINDLE4_ZIP_NAME})
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)

if(BRINDLE4_PACKAGE_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/package_tests.cmake)
endif()
