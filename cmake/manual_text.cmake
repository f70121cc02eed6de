# Writes the manual page PAGE as plain text to TEXT, with CR LF line ends,
# in its Windows form when WINDOWS is 1 (the page's number register W):
# cmake -DGROFF=<groff> -DPAGE=<page> -DWINDOWS=<0|1> -DTEXT=<text> -P manual_text.cmake
# Plain ASCII: no bold, underline or colour sequences (-P-cbou).
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-cbou -rW${WINDOWS} ${PAGE}
  OUTPUT_VARIABLE text
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not lay out ${PAGE}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
