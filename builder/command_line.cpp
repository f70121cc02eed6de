/*
 * Turns the argument words into a text to answer with, or into a run of the job with or without a
 * note. It writes nothing itself; the caller does. A result never carries both an answer and a
 * note, and its views point at constants of static storage, so they stay valid after the return.
 */
#include "builder/command_line.h"

#include "builder/version.h"

namespace brindle4 {

namespace {

// Lines end in LF alone: these are answers for the shell, not the console
// messages of a run.
constexpr std::string_view kUsage =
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
    "Exit status: 0 when every code is done, found or not; 1 after a failure\n"
    "report or \"TORVELD.INI FILE CORRUPTED.\"; 130 after Ctrl+C. SIGTERM,\n"
    "SIGHUP and SIGQUIT close the files on whole lines, then end the program\n"
    "by the signal.\n"
    "\n"
    "The manual: man brindle4 (on Windows, brindle4.txt beside the program).\n";

// BRINDLE4_VERSION, from builder/version.h, is the project version.
constexpr std::string_view kVersionLine = "brindle4 " BRINDLE4_VERSION "\n";

constexpr std::string_view kIgnoredNote =
    "brindle4: the arguments are ignored; the run uses the current directory\n";

// Compares the whole word, case included, so "-H" and "--help=" are no requests for help.
bool AsksForHelp(std::string_view argument, HelpStyle style) {
  return argument == "--help" || argument == "-h" || argument == "-?" ||
         (style == HelpStyle::kWindows && argument == "/?");
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const argv[], HelpStyle style) {
  // The count includes the program's name, so below 2 there are no arguments and argv is not read.
  if (argc < 2) return {};
  if (argc == 2) {
    const std::string_view argument = argv[1];
    if (AsksForHelp(argument, style)) return {kUsage, {}};
    if (argument == "--version") return {kVersionLine, {}};
  }
  // Reached by a single unknown word and by two or more words, even "--version --help".
  return {std::nullopt, kIgnoredNote};
}

}  // namespace brindle4
