# Merges the coverage records in PROFILES and prints, for the program's own
# sources (tests and test doubles left out), the figures of each file and
# the line and branch totals. The records are removed afterwards, so the
# next test run starts from nothing.
#
#   cmake -DLLVM_PROFDATA=... -DLLVM_COV=... -DPROFILES=dir
#         -DPROGRAMS="prog1|prog2|..." -P coverage_report.cmake

file(GLOB records "${PROFILES}/*.profraw")
if(NOT records)
  message(FATAL_ERROR "no coverage records in ${PROFILES}: run the tests first "
                      "(ctest --preset coverage)")
endif()
set(merged "${PROFILES}/merged.profdata")
# A process ended by a signal while writing its record leaves it cut short:
# such a record is named and passed over, the others are merged.
execute_process(COMMAND "${LLVM_PROFDATA}" merge -failure-mode=all -o "${merged}" ${records}
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${records})

string(REPLACE "|" ";" programs "${PROGRAMS}")
list(POP_FRONT programs first)
set(objects "${first}")
foreach(program IN LISTS programs)
  list(APPEND objects -object "${program}")
endforeach()
set(ignored "(_test\\.cpp|/testing/|fake_platform\\.|/usr/)")

execute_process(COMMAND "${LLVM_COV}" report "-instr-profile=${merged}"
                        "-ignore-filename-regex=${ignored}" ${objects}
                COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND "${LLVM_COV}" export -summary-only "-instr-profile=${merged}"
                        "-ignore-filename-regex=${ignored}" ${objects}
                OUTPUT_VARIABLE summary COMMAND_ERROR_IS_FATAL ANY)
foreach(kind lines branches)
  string(JSON covered GET "${summary}" data 0 totals ${kind} covered)
  string(JSON count GET "${summary}" data 0 totals ${kind} count)
  math(EXPR tenths "(${covered} * 1000 + ${count} / 2) / ${count}")
  math(EXPR whole "${tenths} / 10")
  math(EXPR tenth "${tenths} % 10")
  set(${kind}_figure "${whole}.${tenth} % (${covered} of ${count})")
endforeach()
message("coverage: lines ${lines_figure}, branches ${branches_figure}")
