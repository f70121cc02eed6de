// The keyboard watch of the Win32 platform: the console input's mode while
// the watch runs, the watcher thread that tells when keys are there, the
// key events read and turned into keys, the wait for keys and the discard.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "platform/win32_console.h"
#include "platform/win32_keys.h"
#include "platform/win32_platform.h"
#include "platform/win32_waits.h"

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

using win32::ChangeMode;
using win32::g_break_event;
using win32::g_break_requested;
using win32::g_breaks_watched;
using win32::g_input_mode;
using win32::IsConsole;
using win32::PutBack;

/// Appends the break that the control handler saw, if any.
void TakeBreak(std::vector<Key>& keys) {
  // Cleared only when seen set: a break arriving just before the clear is
  // taken together with the one seen.
  if (g_break_requested == 0) return;
  if (const int key = g_break_requested.exchange(0); key != 0) {
    keys.push_back(static_cast<Key>(key - 1));
  }
}

}  // namespace

void Win32Platform::StartKeyWatch() {
  if (watching_) return;
  g_break_requested = 0;
  win32::StartCuts();
  g_breaks_watched = true;
  watching_ = true;
  console_watched_ = StartConsoleWatch();
}

void Win32Platform::StopKeyWatch() {
  if (!watching_) return;
  if (console_watched_) StopConsoleWatch();
  console_watched_ = false;
  g_breaks_watched = false;
  win32::StopCuts();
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

}  // namespace brindle4
