// The usage that "brindle4 --help" writes, word for word and byte for byte,
// in the words of each system: POSIX, whose lines end in LF, and Windows,
// whose lines end in CR LF.
#pragma once

#include <string_view>

namespace brindle4 {

// Holds the whole help text as two compile-time constants, one for each system, which differ in
// more than line ends: the words for directory and terminal, the option list, the null device and
// the notes on exit status. A change to a shared fact, such as the 56 codes or the file names,
// therefore has to be made in both. Adjacent literals join with nothing between them, so each
// piece carries its own line end; without it two lines would run together. The length is counted
// up to the first NUL, so the text can hold none inside.
inline constexpr std::string_view kPosixUsage =
    "Usage: brindle4\n"
    "Builds the channel load file of a scan: reads the scan dump \"scan.out\"\n"
    "and the settings file \"TORVELD.INI\" and writes \"load.txt\", two lines\n"
    "for each of the 56 channel codes of the settings file. Run it in the\n"
    "directory that holds the two files. The files have CR LF line ends;\n"
    "their names match without regard to letter case.\n"
    "\n"
    "It takes no arguments. Any command line other than one of these alone\n"
    "runs the job in the current directory, with a note on standard error:\n"
    "  --help, -h, -?  show this text (on Windows also /?)\n"
    "  --version       show the version\n"
    "\n"
    "A failure is reported on the console, with a line on standard error that\n"
    "says what to do. On a terminal the program then waits for a key; a script\n"
    "keeps it from waiting with standard input from elsewhere: brindle4 </dev/null\n"
    "\n"
    "Exit status: 0 when every code is done, found or not; 1 after a failure\n"
    "report or \"TORVELD.INI FILE CORRUPTED.\"; 130 after Ctrl+C. SIGTERM,\n"
    "SIGHUP and SIGQUIT close the files on whole lines, then end the program\n"
    "by the signal.\n"
    "\n"
    "The manual: man brindle4.\n";

// The CR is already in the text, so it has to go out untranslated: a stream in Windows text mode
// would turn each 13 10 into 13 13 10. The percent signs around ERRORLEVEL make it unfit as a
// printf format.
inline constexpr std::string_view kWindowsUsage =
    "Usage: brindle4\r\n"
    "Builds the channel load file of a scan: reads the scan dump \"scan.out\"\r\n"
    "and the settings file \"TORVELD.INI\" and writes \"load.txt\", two lines\r\n"
    "for each of the 56 channel codes of the settings file. Run it in the\r\n"
    "folder that holds the two files. The files have CR LF line ends;\r\n"
    "their names match without regard to letter case.\r\n"
    "\r\n"
    "It takes no arguments. Any command line other than one of these alone\r\n"
    "runs the job in the current folder, with a note on standard error:\r\n"
    "  /?, --help, -h, -?  show this text\r\n"
    "  --version           show the version\r\n"
    "\r\n"
    "A failure is reported on the console, with a line on standard error that\r\n"
    "says what to do. On a console the program then waits for a key; a script\r\n"
    "keeps it from waiting with standard input from elsewhere: brindle4 <NUL\r\n"
    "\r\n"
    "Exit status (%ERRORLEVEL%): 0 when every code is done, found or not;\r\n"
    "1 after a failure report or \"TORVELD.INI FILE CORRUPTED.\";\r\n"
    "130 after Ctrl+C or Ctrl+Break, which close the files on whole lines.\r\n"
    "The Pause key holds the run until another key is pressed.\r\n"
    "\r\n"
    "The manual: brindle4.txt, beside the program.\r\n";

}  // namespace brindle4
