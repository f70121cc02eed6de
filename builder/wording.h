// Wording: which system's words the program speaks to people in, outside
// the console lines of a run (which are the old utility's, the same
// everywhere): the usage, the note for ignored arguments and the line on
// standard error after a failure. POSIX systems say "directory" and end
// such lines in LF alone, as their shells and tools do; Windows says
// "folder", names its own keys and ends every line in CR LF, as its
// console and cmd do.
#pragma once

#include <string_view>

namespace brindle4 {

enum class Wording { kPosix, kWindows };

/// The words of the system the program is built for.
#ifdef _WIN32
inline constexpr Wording kSystemWording = Wording::kWindows;
#else
inline constexpr Wording kSystemWording = Wording::kPosix;
#endif

/// The line end of the lines written in `wording`.
constexpr std::string_view LineEnd(Wording wording) {
  return wording == Wording::kWindows ? "\r\n" : "\n";
}

}  // namespace brindle4
