/*
 * Decides from the argument words whether the program answers with a text or runs its job, and
 * builds those texts. Usage and note are tables of lines tagged by system; one filter turns a
 * table into a string for the wording asked for, adding that system's line ends. ReadCommandLine
 * picks among the usage, the version and the note, and does no output itself: the caller writes
 * what it gets back.
 */
#include "builder/command_line.h"

#include "builder/version.h"

namespace brindle4 {

namespace {

/// Which systems a line of the usage is for.
enum class For { kBoth, kPosix, kWindows };

// The text carries no line end, because the end depends on the wording and is added when the lines
// are joined. An empty text therefore comes out as a blank line.
struct UsageLine {
  For only;
  std::string_view text;
};

// The usage in both wordings, one line each, without its line end: the
// lines marked kPosix or kWindows are that system's alone.
constexpr UsageLine kUsage[] = {
    {For::kBoth, "Usage: brindle4"},
    {For::kBoth, "Builds the channel load file of a scan: reads the scan dump \"scan.out\""},
    {For::kBoth, "and the settings file \"TORVELD.INI\" and writes \"load.txt\", two lines"},
    {For::kBoth, "for each of the 56 channel codes of the settings file. Run it in the"},
    {For::kPosix, "directory that holds the two files. The files have CR LF line ends;"},
    {For::kWindows, "folder that holds the two files. The files have CR LF line ends;"},
    {For::kBoth, "their names match without regard to letter case."},
    {For::kBoth, ""},
    {For::kBoth, "It takes no arguments. Any command line other than one of these alone"},
    {For::kPosix, "runs the job in the current directory, with a note on standard error:"},
    {For::kWindows, "runs the job in the current folder, with a note on standard error:"},
    {For::kPosix, "  --help, -h, -?  show this text (on Windows also /?)"},
    {For::kWindows, "  /?, --help, -h, -?  show this text"},
    {For::kPosix, "  --version       show the version"},
    {For::kWindows, "  --version           show the version"},
    {For::kBoth, ""},
    {For::kBoth, "A failure is reported on the console, with a line on standard error that"},
    {For::kPosix, "says what to do. On a terminal the program then waits for a key; a script"},
    {For::kWindows, "says what to do. On a console the program then waits for a key; a script"},
    {For::kPosix, "keeps it from waiting with standard input from elsewhere: brindle4 </dev/null"},
    {For::kWindows, "keeps it from waiting with standard input from elsewhere: brindle4 <NUL"},
    {For::kBoth, ""},
    {For::kPosix, "Exit status: 0 when every code is done, found or not; 1 after a failure"},
    {For::kPosix, "report or \"TORVELD.INI FILE CORRUPTED.\"; 130 after Ctrl+C. SIGTERM,"},
    {For::kPosix, "SIGHUP and SIGQUIT close the files on whole lines, then end the program"},
    {For::kPosix, "by the signal."},
    {For::kWindows, "Exit status (%ERRORLEVEL%): 0 when every code is done, found or not;"},
    {For::kWindows, "1 after a failure report or \"TORVELD.INI FILE CORRUPTED.\";"},
    {For::kWindows, "130 after Ctrl+C or Ctrl+Break, which close the files on whole lines."},
    {For::kWindows, "The Pause key holds the run until another key is pressed."},
    {For::kBoth, ""},
    {For::kPosix, "The manual: man brindle4."},
    {For::kWindows, "The manual: brindle4.txt, beside the program."},
};

// The ignored arguments' note, likewise.
constexpr UsageLine kIgnoredNote[] = {
    {For::kPosix, "brindle4: the arguments are ignored; the run uses the current directory"},
    {For::kWindows, "brindle4: the arguments are ignored; the run uses the current folder"},
};

/// The lines of `text` for `wording`, each with its line end.
template <std::size_t N>
std::string Lines(const UsageLine (&text)[N], Wording wording) {
  // The filter names the system to leave out, not the one to keep, so lines marked kBoth pass in
  // either wording. For kWindows, other is kPosix: "folder" lines stay and "directory" lines go.
  const For other = wording == Wording::kWindows ? For::kPosix : For::kWindows;
  std::string lines;
  for (const UsageLine& line : text) {
    if (line.only == other) continue;
    lines += line.text;
    lines += LineEnd(wording);
  }
  return lines;
}

// The match is exact and minds letter case. "/?" asks for help in Windows words only; in POSIX
// words it is an argument like others, so the job runs with the note.
bool AsksForHelp(std::string_view argument, Wording wording) {
  return argument == "--help" || argument == "-h" || argument == "-?" ||
         (wording == Wording::kWindows && argument == "/?");
}

}  // namespace

std::string Usage(Wording wording) { return Lines(kUsage, wording); }

std::string IgnoredArgumentsNote(Wording wording) { return Lines(kIgnoredNote, wording); }

CommandLine ReadCommandLine(int argc, const char* const argv[], Wording wording) {
  // With no arguments both fields stay empty: no answer, so the job runs, and no note.
  if (argc < 2) return {};
  // Requests count only when alone. "--help extra" gives argc 3, skips this block and ends at the
  // note.
  if (argc == 2) {
    const std::string_view argument = argv[1];
    if (AsksForHelp(argument, wording)) return {Usage(wording), {}};
    // BRINDLE4_VERSION, from builder/version.h, is the project version.
    if (argument == "--version") {
      // BRINDLE4_VERSION has to be a string literal, since it is joined to the one before it at
      // compile time.
      return {std::string("brindle4 " BRINDLE4_VERSION) + std::string(LineEnd(wording)), {}};
    }
  }
  // One unknown argument and several arguments both end here: the job still runs, after the note.
  return {std::nullopt, IgnoredArgumentsNote(wording)};
}

}  // namespace brindle4
