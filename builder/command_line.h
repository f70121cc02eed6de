// The command line: the program takes no arguments and ignores any it is
// given, so scripts that pass some run unchanged. Only "--help" or
// "--version", alone, is answered instead of running the job.
#pragma once

#include <optional>
#include <string_view>

namespace brindle4 {

/// The text to write to standard output in place of a run: the usage for
/// "--help", the name and version for "--version", each as the one and
/// only argument. None for any other command line, which runs the job.
std::optional<std::string_view> CommandLineAnswer(int argc, const char* const argv[]);

}  // namespace brindle4
