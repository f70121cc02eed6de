// The control handler of the Win32 platform, which is to Windows what the
// signal handlers are to POSIX, and the putting back of the console's modes
// on every way out: the run's end, the console closing, a crash, an abort.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <string>
#include <utility>

#include "platform/win32_console.h"
#include "platform/win32_platform.h"
#include "platform/win32_waits.h"

namespace brindle4 {

namespace win32 {

ChangedMode g_input_mode;
ChangedMode g_output_mode;

bool ChangeMode(ChangedMode& record, HANDLE handle, DWORD found, DWORD mode) {
  record.handle = handle;
  record.found = found;
  record.changed = true;  // last: what is put back is complete before
  if (SetConsoleMode(handle, mode)) return true;
  record.changed = false;
  return false;
}

void PutBack(ChangedMode& record) {
  if (record.changed.exchange(false)) SetConsoleMode(record.handle, record.found);
}

void PutBackConsole() {
  PutBack(g_input_mode);
  PutBack(g_output_mode);
}

bool IsConsole(HANDLE handle, DWORD& mode) { return GetConsoleMode(handle, &mode) != 0; }

std::atomic<bool> g_breaks_watched{false};
std::atomic<int> g_break_requested{0};
HANDLE g_break_event = nullptr;

}  // namespace win32

namespace {

using win32::PutBackConsole;

LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
void (*g_previous_abort)(int) = SIG_DFL;

/// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnControl(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && win32::g_breaks_watched) {
    win32::g_break_requested =
        1 + static_cast<int>(event == CTRL_C_EVENT ? Key::kCtrlC : Key::kCtrlBreak);
    SetEvent(win32::g_break_event);
    win32::CutTheWait();  // a read or a write that waits gives way
    return TRUE;
  }
  // The console window closing, the session ending, or a break before the
  // watch: the program ends as the system ends it, with the console as found.
  PutBackConsole();
  return FALSE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
  PutBackConsole();
  return g_previous_filter != nullptr ? g_previous_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) { PutBackConsole(); }

}  // namespace

Win32Platform::Win32Platform(std::string printer) : printer_path_(std::move(printer)) {
  win32::g_break_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  win32::MakeCutEvent();
  SetConsoleCtrlHandler(OnControl, TRUE);
  g_previous_filter = SetUnhandledExceptionFilter(OnCrash);
  g_previous_abort = std::signal(SIGABRT, OnAbort);
}

Win32Platform::~Win32Platform() {
  StopKeyWatch();
  if (printer_ != nullptr) CloseHandle(printer_);
  PutBackConsole();
  std::signal(SIGABRT, g_previous_abort == SIG_ERR ? SIG_DFL : g_previous_abort);
  SetUnhandledExceptionFilter(g_previous_filter);
  SetConsoleCtrlHandler(OnControl, FALSE);
  CloseHandle(win32::g_break_event);
  win32::g_break_event = nullptr;
  win32::CloseCutEvent();
}

// No signal asks a Windows program to end: closing the console ends it as
// the system ends it, with the console's modes put back.
int Win32Platform::EndSignal() { return 0; }

void Win32Platform::EndBySignal(int) {}

}  // namespace brindle4
