// The command line: the program takes no arguments and runs the job in the
// current directory whatever it is given, so scripts that pass some run
// unchanged. Only a request for help or for the version, alone, is
// answered instead of running the job.
#pragma once

#include <optional>
#include <string_view>

namespace brindle4 {

/// How users of a system ask for help: everywhere with "--help", "-h" or
/// "-?"; on Windows also with "/?".
enum class HelpStyle { kPosix, kWindows };

/// What a command line asks for.
struct CommandLine {
  /// The text to write to standard output in place of a run: the usage or
  /// the name and version. None: run the job.
  std::optional<std::string_view> answer;
  /// The line to write to standard error before the run: that the arguments
  /// are ignored and the run uses the current directory. Empty when there
  /// are no arguments, or when the line is answered.
  std::string_view note;
};

/// Reads the command line `argv` of `argc` words, the program's name first.
/// The usage answers "--help", "-h", "-?" (and "/?" in the Windows style),
/// the version answers "--version", each as the one and only argument.
CommandLine ReadCommandLine(int argc, const char* const argv[], HelpStyle style);

}  // namespace brindle4
