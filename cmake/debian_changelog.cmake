# Writes the changelog of the Debian package (a native package: its
# changelog.gz is the Debian changelog) from the project's CHANGELOG.md:
#   cmake -DCHANGES=<CHANGELOG.md> -DOUTPUT=<changelog> -DVERSION=<version>
#         -DMAINTAINER=<"Name <address>"> -P debian_changelog.cmake
# Each "## <version> (<yyyy>-<mm>-<dd>)" heading starts an entry; its list
# items become the entry's points. Text before the first heading is left
# out. The first entry must be VERSION, the version being packaged.
include(${CMAKE_CURRENT_LIST_DIR}/changes.cmake)
# Fails unless the first entry is VERSION.
brindle4_release_date("${CHANGES}" "${VERSION}" release_date)

# The day of the week of a date, as a changelog names it (Sakamoto's rule).
function(weekday year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR number "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${number} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
# The trailer of the entry that is open, written when the next one starts.
set(trailer "")
set(changelog "")
set(in_entry FALSE)
file(STRINGS "${CHANGES}" lines)
list(APPEND lines "## end")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    string(APPEND changelog "${trailer}")
    if(line STREQUAL "## end")
      break()
    endif()
    brindle4_changes_heading("${CHANGES}" "${line}" entry)
    set(version "${entry_VERSION}")
    set(year "${entry_YEAR}")
    math(EXPR month "1${entry_MONTH} - 100")
    math(EXPR day "1${entry_DAY} - 100")
    set(in_entry TRUE)
    weekday(${year} ${month} ${day} week_day)
    math(EXPR index "${month} - 1")
    list(GET months ${index} month_name)
    if(day LESS 10)
      set(day "0${day}")
    endif()
    string(APPEND changelog "brindle4 (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${week_day}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
  elseif(in_entry)
    # A list item becomes a point, its continuation lines follow it.
    string(REPLACE "`" "" line "${line}")
    if(line MATCHES "^- (.*)$")
      string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${CHANGES}: \"${line}\" is not in a list item")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "\n+$" "\n" changelog "${changelog}")
file(WRITE "${OUTPUT}" "${changelog}")
