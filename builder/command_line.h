// The command line: the program takes no arguments and runs the job in the
// current directory whatever it is given, so scripts that pass some run
// unchanged. Only a request for help or for the version, alone, is
// answered instead of running the job. The answers and the note are in the
// words of the system (builder/wording.h), with its line ends.
#pragma once

#include <optional>
#include <string>

#include "builder/wording.h"

namespace brindle4 {

/// What a command line asks for.
struct CommandLine {
  /// The text to write to standard output in place of a run: the usage or
  /// the name and version. None: run the job.
  std::optional<std::string> answer;
  /// The line to write to standard error before the run: that the arguments
  /// are ignored and the run uses the current directory. Empty when there
  /// are no arguments, or when the line is answered.
  std::string note;
};

/// The usage in `wording`.
std::string Usage(Wording wording);

/// The note that the arguments are ignored, in `wording`.
std::string IgnoredArgumentsNote(Wording wording);

/// Reads the command line `argv` of `argc` words, the program's name first.
/// The usage answers "--help", "-h", "-?" (and "/?" in Windows words), the
/// version answers "--version", each as the one and only argument.
CommandLine ReadCommandLine(int argc, const char* const argv[], Wording wording);

}  // namespace brindle4
