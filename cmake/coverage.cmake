# Coverage (clang): the test preset has every process write its record into
# profiles/ of the build tree; brindle4_coverage_report merges the records
# and prints the figures (cmake/coverage_report.cmake). Included by the
# top-level CMakeLists.txt when BRINDLE4_COVERAGE and the tests are on.

# The tools of the compiler's own release, since the records' format
# follows it: first those beside the compiler (Debian's clang++ leads to
# /usr/lib/llvm-<N>/bin), then the usual names, then the versioned ones.
get_filename_component(compiler_dir "${CMAKE_CXX_COMPILER}" REALPATH)
get_filename_component(compiler_dir "${compiler_dir}" DIRECTORY)
string(REGEX MATCH "^[0-9]+" llvm_major "${CMAKE_CXX_COMPILER_VERSION}")
find_program(BRINDLE4_LLVM_PROFDATA NAMES llvm-profdata llvm-profdata-${llvm_major}
             HINTS ${compiler_dir} REQUIRED)
find_program(BRINDLE4_LLVM_COV NAMES llvm-cov llvm-cov-${llvm_major}
             HINTS ${compiler_dir} REQUIRED)

# Some tests' child processes give up root and run as nobody (user and
# group 65534): when the build runs as root, the records' folder belongs to
# that group, which may write there (the set-group-ID bit keeps the group
# on the records); nobody else but the owner may. An ordinary user's tests
# stay that user, and the folder is the owner's alone.
set(profiles ${PROJECT_BINARY_DIR}/profiles)
file(MAKE_DIRECTORY ${profiles})
execute_process(COMMAND chgrp 65534 ${profiles} RESULT_VARIABLE not_regrouped
                OUTPUT_QUIET ERROR_QUIET)
if(not_regrouped)
  file(CHMOD ${profiles} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
else()
  file(CHMOD ${profiles} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_WRITE GROUP_EXECUTE SETGID)
endif()

set(covered_programs brindle4 brindle4_test_printer brindle4_platform_tests
    brindle4_textio_tests brindle4_builder_tests brindle4_terminal_tests)
set(covered_files "")
foreach(program IN LISTS covered_programs)
  list(APPEND covered_files "$<TARGET_FILE:${program}>")
endforeach()
list(JOIN covered_files "|" covered_files)
add_custom_target(brindle4_coverage_report
  COMMAND ${CMAKE_COMMAND}
    -DLLVM_PROFDATA=${BRINDLE4_LLVM_PROFDATA} -DLLVM_COV=${BRINDLE4_LLVM_COV}
    -DPROFILES=${profiles}
    "-DPROGRAMS=${covered_files}"
    -P ${PROJECT_SOURCE_DIR}/cmake/coverage_report.cmake
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  VERBATIM)
