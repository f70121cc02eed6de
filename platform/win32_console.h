// What the files of the Win32 console share: the console modes that the
// program changes and puts back on every way out, and the state of the
// control handler, which takes Ctrl+C and Ctrl+Break as break requests
// while the keyboard watch runs. Only the Win32 platform's own files include
// this header.
//
// The files: win32_streams.cpp, the standard streams; win32_control.cpp,
// the control handler (Windows' signals) and the putting back of the
// console on every way out; win32_key_watch.cpp, the console input's mode
// and the keys read from it; win32_waits.cpp (win32_waits.h), the waits
// for another party and their cut.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/platform.h"

namespace brindle4::win32 {

// --- The console's modes ------------------------------------------------------
//
// While the watch runs on a console, its input is in the program's mode: no
// line editing and no echo, with Ctrl+C handled by the system (so that it
// reaches the control handler as Ctrl+Break does). Around each write to a
// console its output does not wrap at the end of a line: the console writer
// starts the next line itself, and a line exactly as wide as the screen must
// leave the cursor at its end. Each mode changed is put back by the run, and
// by the control handler, the crash filter and the abort handler on the
// ways out that the run does not see.

/// A console handle whose mode the program has changed, with the mode found.
struct ChangedMode {
  std::atomic<HANDLE> handle{nullptr};
  std::atomic<DWORD> found{0};
  std::atomic<bool> changed{false};
};

extern ChangedMode g_input_mode;
extern ChangedMode g_output_mode;

/// Sets `handle` to `mode`, keeping `found` to be put back.
bool ChangeMode(ChangedMode& record, HANDLE handle, DWORD found, DWORD mode);

void PutBack(ChangedMode& record);

/// Puts every changed mode back. Safe on any thread, at any time.
void PutBackConsole();

bool IsConsole(HANDLE handle, DWORD& mode);

// --- Break requests -------------------------------------------------------------

/// Whether Ctrl+C and Ctrl+Break are break requests (the watch runs) rather
/// than the end of the program.
extern std::atomic<bool> g_breaks_watched;
/// Set by the control handler, taken by the run: the key of the break
/// (Ctrl+C or Ctrl+Break), 0 while none.
extern std::atomic<int> g_break_requested;
/// Set with each break request, for the waits of the pause and the key wait.
extern HANDLE g_break_event;

}  // namespace brindle4::win32
