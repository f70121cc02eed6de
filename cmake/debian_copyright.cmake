# Writes the copyright file of the Debian package, in Debian's
# machine-readable format, from the licence the project carries:
#   cmake -DLICENSE=<LICENSE> -DOUTPUT=<copyright> -P debian_copyright.cmake
# LICENSE is the MIT licence: a title, the "Copyright (c) <year> <holder>"
# line and the licence text, which Debian names Expat.
file(READ "${LICENSE}" text)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)\n" found "${text}")
if(NOT found)
  message(FATAL_ERROR "${LICENSE} has no line \"Copyright (c) <year> <holder>\"")
endif()
set(holder "${CMAKE_MATCH_1}")
# The licence text: all after the copyright line, each line indented by a
# space, an empty line as " .".
string(REGEX REPLACE "^.*\nCopyright \\(c\\) [^\n]+\n\n*" "" terms "${text}")
string(REGEX REPLACE "\n+$" "" terms "${terms}")
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE "${OUTPUT}"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: brindle4\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "Comment: The MIT licence, which Debian names Expat.\n"
  "License: Expat\n"
  " ${terms}\n")
