// The run sequence: the program's one driver. It opens "scan.out" and
// "load.txt", skips the dump's header, fills the scan table, reads the
// channel list from "TORVELD.INI" and composes the load lines of its 56
// codes, then closes its files. It reads no arguments and no environment.
#pragma once

#include "platform/platform.h"
#include "textio/text.h"

namespace brindle4 {

/// Exit statuses of a run.
inline constexpr int kExitDone = 0;     ///< every code done, found or not
inline constexpr int kExitFailed = 1;   ///< after a failure report or a corrupted settings file
inline constexpr int kExitBreak = 130;  ///< after the break key
/// Plus the signal, after a signal that asked the program to end, where
/// the platform cannot end the process by it (as a shell shows that end).
inline constexpr int kExitBySignal = 128;

/// Runs the program in the current directory of `platform`, keeping its
/// texts in `space`; returns the exit status.
int RunProgram(Platform& platform, TextSpace& space);

}  // namespace brindle4
