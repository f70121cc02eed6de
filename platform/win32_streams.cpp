// The standard streams of the Win32 platform: what standard input and
// output are, the console's width, and the writes to standard output and
// standard error, as UTF-16 text on a console and as bytes elsewhere.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32_control.h"
#include "platform/win32_platform.h"
#include "platform/win32_system.h"

namespace brindle4 {

namespace {

using win32::IsConsole;

/// Shows `text` on the console `out`, whose mode is `mode`.
void WriteConsoleText(HANDLE out, DWORD mode, const std::wstring& text) {
  const bool wraps = (mode & ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
  if (wraps) {
    win32::ChangeMode(win32::g_output_mode, out, mode, mode & ~DWORD{ENABLE_WRAP_AT_EOL_OUTPUT});
  }
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD count = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    if (!WriteConsoleW(out, text.data() + done, want, &count, nullptr) || count == 0) break;
    done += count;
  }
  if (wraps) win32::PutBack(win32::g_output_mode);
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

}  // namespace brindle4
