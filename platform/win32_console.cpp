// The console of the Win32 platform: standard output, the keyboard watch
// with its control handler, the pause and the key wait, and the putting back
// of the console's modes on every way out.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32_platform.h"
#include "platform/win32_system.h"

namespace brindle4 {

namespace win32 {

std::optional<Key> KeyOf(bool down, unsigned virtual_key, wchar_t character,
                         unsigned long control_state) {
  if (!down) return std::nullopt;
  const bool ctrl = (control_state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool alt = (control_state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  switch (virtual_key) {
    case VK_NUMLOCK:
      if (ctrl) return Key::kPause;  // where the keyboard driver leaves it Ctrl+NumLock
      return Key::kShiftAlone;
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_SCROLL:
      return Key::kShiftAlone;
    case VK_PAUSE:
      return Key::kPause;
    case VK_CANCEL:
      return Key::kCtrlBreak;
    case VK_INSERT:
      return Key::kInsert;
    default:
      break;
  }
  // The control characters, as the keyboard layout gives them; the letter
  // keys with Ctrl alone where a layout gives none.
  if (character == 0x03 || (character == 0 && ctrl && !alt && virtual_key == 'C')) {
    return Key::kCtrlC;
  }
  if (character == 0x13 || (character == 0 && ctrl && !alt && virtual_key == 'S')) {
    return Key::kCtrlS;
  }
  if (character == 0x10 || (character == 0 && ctrl && !alt && virtual_key == 'P')) {
    return Key::kCtrlP;
  }
  return Key::kOther;
}

}  // namespace win32

namespace {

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

ChangedMode g_input_mode;
ChangedMode g_output_mode;

/// Sets `handle` to `mode`, keeping `found` to be put back.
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

/// Puts every changed mode back. Safe on any thread, at any time.
void PutBackConsole() {
  PutBack(g_input_mode);
  PutBack(g_output_mode);
}

// --- Break requests -------------------------------------------------------------

/// Whether Ctrl+C and Ctrl+Break are break requests (the watch runs) rather
/// than the end of the program.
std::atomic<bool> g_breaks_watched{false};
/// Set by the control handler, taken by the run: the key of the break
/// (Ctrl+C or Ctrl+Break), 0 while none.
std::atomic<int> g_break_requested{0};
/// Set with each break request, for the waits of the pause and the key wait.
HANDLE g_break_event = nullptr;

LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
void (*g_previous_abort)(int) = SIG_DFL;

/// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnControl(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && g_breaks_watched) {
    g_break_requested = 1 + static_cast<int>(event == CTRL_C_EVENT ? Key::kCtrlC : Key::kCtrlBreak);
    SetEvent(g_break_event);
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

bool IsConsole(HANDLE handle, DWORD& mode) { return GetConsoleMode(handle, &mode) != 0; }

/// Shows `text` on the console `out`, whose mode is `mode`.
void WriteConsoleText(HANDLE out, DWORD mode, const std::wstring& text) {
  const bool wraps = (mode & ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
  if (wraps) ChangeMode(g_output_mode, out, mode, mode & ~DWORD{ENABLE_WRAP_AT_EOL_OUTPUT});
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD count = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    if (!WriteConsoleW(out, text.data() + done, want, &count, nullptr) || count == 0) break;
    done += count;
  }
  if (wraps) PutBack(g_output_mode);
}

/// Appends the break that the control handler saw, if any.
void TakeBreak(std::vector<Key>& keys) {
  // Cleared only when seen set: a break arriving just before the clear is
  // taken together with the one seen.
  if (g_break_requested == 0) return;
  if (const int key = g_break_requested.exchange(0); key != 0) {
    keys.push_back(static_cast<Key>(key - 1));
  }
}

/// Writes `bytes` to the standard stream `out`: as text on a console, as
/// they are elsewhere.
void WriteStream(HANDLE out, std::string_view bytes) {
  DWORD mode;
  if (IsConsole(out, mode)) {
    WriteConsoleText(out, mode, win32::Widened(bytes, CP_UTF8));
    return;
  }
  unsigned long error = 0;
  win32::WriteAll(out, bytes, error);  // a refused console write is not an error of the program
}

}  // namespace

Win32Platform::Win32Platform(std::string printer) : printer_path_(std::move(printer)) {
  g_break_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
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
  CloseHandle(g_break_event);
  g_break_event = nullptr;
}

bool Win32Platform::StdoutIsTerminal() {
  DWORD mode;
  return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE), mode);
}

bool Win32Platform::StdinIsTerminal() {
  DWORD mode;
  return IsConsole(GetStdHandle(STD_INPUT_HANDLE), mode);
}

int Win32Platform::TerminalColumns() {
  // The width of the screen buffer: where the console breaks a line.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) && info.dwSize.X > 0) {
    return info.dwSize.X;
  }
  return 80;
}

std::size_t Win32Platform::WriteStdout(std::string_view bytes) {
  WriteStream(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
  return bytes.size();
}

std::size_t Win32Platform::WriteStderr(std::string_view bytes) {
  WriteStream(GetStdHandle(STD_ERROR_HANDLE), bytes);
  return bytes.size();
}

// --- The keyboard watch ---------------------------------------------------------

void Win32Platform::StartKeyWatch() {
  if (watching_) return;
  g_break_requested = 0;
  g_breaks_watched = true;
  watching_ = true;
  console_watched_ = StartConsoleWatch();
}

void Win32Platform::StopKeyWatch() {
  if (!watching_) return;
  if (console_watched_) StopConsoleWatch();
  console_watched_ = false;
  g_breaks_watched = false;
  watching_ = false;
}

bool Win32Platform::StartConsoleWatch() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD found;
  if (!IsConsole(input, found)) return false;
  const DWORD mode =
      (found & ~DWORD{ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT}) | ENABLE_PROCESSED_INPUT;
  if (!ChangeMode(g_input_mode, input, found, mode)) return false;
  input_ = input;
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  keys_pending_ = true;  // keys typed before the watch are looked at first
  // The watcher only tells that keys are there: it waits for the console
  // input to hold something, raises the flag, and waits again once the run
  // has read what there was.
  watcher_ = std::thread([input, wake = wake_, stop = stop_, pending = &keys_pending_] {
    const HANDLE arrival[] = {stop, input};
    const HANDLE taken[] = {stop, wake};
    for (;;) {
      if (WaitForMultipleObjects(2, arrival, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      pending->store(true);
      if (WaitForMultipleObjects(2, taken, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
    }
  });
  return true;
}

void Win32Platform::StopConsoleWatch() {
  SetEvent(stop_);
  watcher_.join();
  CloseHandle(stop_);
  CloseHandle(wake_);
  stop_ = wake_ = nullptr;
  keys_pending_ = false;
  PutBack(g_input_mode);
  input_ = nullptr;
}

std::size_t Win32Platform::ReadAvailableKeys(std::vector<Key>& keys) {
  if (input_ == nullptr) return 0;
  std::size_t records_read = 0;
  INPUT_RECORD records[64];
  for (;;) {
    // Under Wine a wait on the input is what brings in the keys typed on a
    // Unix terminal; counting the events alone never does.
    WaitForSingleObject(input_, 0);
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &count) || count == 0) return records_read;
    DWORD got = 0;
    const DWORD want = count < 64 ? count : 64;
    if (!ReadConsoleInputW(input_, records, want, &got) || got == 0) return records_read;
    records_read += got;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;  // mouse, focus, size, menu
      const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
      if (const std::optional<Key> key =
              win32::KeyOf(event.bKeyDown != 0, event.wVirtualKeyCode, event.uChar.UnicodeChar,
                           event.dwControlKeyState)) {
        keys.push_back(*key);
      }
    }
  }
}

void Win32Platform::KeysTaken() {
  if (keys_pending_.exchange(false)) SetEvent(wake_);
}

void Win32Platform::TakeKeys(std::vector<Key>& keys) {
  TakeBreak(keys);
  if (!keys_pending_) return;  // no key pressed: no system call
  ReadAvailableKeys(keys);
  KeysTaken();  // after the reading: the watcher looks again at what is left
}

bool Win32Platform::AwaitKeys(std::vector<Key>& keys) {
  if (!console_watched_) return false;
  const std::size_t before = keys.size();
  for (;;) {
    TakeBreak(keys);
    if (keys.size() > before) return true;
    const HANDLE events[] = {g_break_event, input_};
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0) continue;  // the flag tells whether a break is still to be taken
    if (woken != WAIT_OBJECT_0 + 1) return false;
    const std::size_t records = ReadAvailableKeys(keys);
    KeysTaken();
    if (keys.size() > before) return true;
    // Releases, the mouse: wait on. An input that wakes the wait with
    // nothing to read is not asked again at once.
    if (records == 0) Sleep(10);
  }
}

void Win32Platform::DiscardKeys() {
  g_break_requested = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (IsConsole(input, mode)) {
    WaitForSingleObject(input, 0);  // under Wine: the keys typed so far come in, to go
    FlushConsoleInputBuffer(input);
  }
  if (console_watched_) KeysTaken();
}

void Win32Platform::Linger(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

// No signal asks a Windows program to end: closing the console ends it as
// the system ends it, with the console's modes put back.
int Win32Platform::EndSignal() { return 0; }

void Win32Platform::EndWaits() {}

void Win32Platform::EndBySignal(int) {}

}  // namespace brindle4
