#include "builder/command_line.h"

#include "builder/version.h"

namespace brindle4 {

namespace {

// Lines end in LF alone: these are answers for the shell, not the console
// messages of a run.
constexpr std::string_view kUsage =
    "Usage: brindle4\n"
    "Builds the channel load file of a scan. Run in the directory that holds\n"
    "them, it reads the scan dump \"scan.out\" and the settings file\n"
    "\"TORVELD.INI\" and writes \"load.txt\": two lines for each of the 56\n"
    "channel codes of the settings file. The files have CR LF line ends;\n"
    "their names match without regard to letter case.\n"
    "\n"
    "It takes no arguments; any command line other than one of these alone\n"
    "is ignored:\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when every code is done, found or not; 1 after a failure\n"
    "report or \"TORVELD.INI FILE CORRUPTED.\"; 130 after Ctrl+C.\n"
    "\n"
    "The manual: man brindle4 (on Windows, brindle4.txt beside the program).\n";

// BRINDLE4_VERSION, from builder/version.h, is the project version.
constexpr std::string_view kVersionLine = "brindle4 " BRINDLE4_VERSION "\n";

}  // namespace

std::optional<std::string_view> CommandLineAnswer(int argc, const char* const argv[]) {
  if (argc != 2) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argument == "--help") return kUsage;
  if (argument == "--version") return kVersionLine;
  return std::nullopt;
}

}  // namespace brindle4
