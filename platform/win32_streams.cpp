// The standard streams of the Win32 platform: what standard input and
// output are, the console's width, and the writes to standard output and
// standard error, as UTF-16 text on a console and as bytes elsewhere.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32_console.h"
#include "platform/win32_platform.h"
#include "platform/win32_system.h"
#include "platform/win32_waits.h"

namespace brindle4 {

namespace {

using win32::IsConsole;

/// How many bytes of the UTF-8 `bytes` the first `units` UTF-16 units of
/// their widened form hold.
std::size_t BytesOfUnits(std::string_view bytes, std::size_t units) {
  std::size_t taken = 0;
  while (taken < bytes.size() && units > 0) {
    const auto lead = static_cast<unsigned char>(bytes[taken]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    taken = std::min(bytes.size(), taken + length);
    units -= std::min<std::size_t>(units, length == 4 ? 2 : 1);  // beyond the BMP: a pair
  }
  return taken;
}

/// Shows the UTF-8 `bytes` on the console `out`, whose mode is `mode`, each
/// write cut short by a break; returns how many of the bytes went out, and
/// whether a write was cut short.
Transfer WriteConsoleText(HANDLE out, DWORD mode, std::string_view bytes) {
  const std::wstring text = win32::Widened(bytes, CP_UTF8);
  const bool wraps = (mode & ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
  if (wraps) {
    win32::ChangeMode(win32::g_output_mode, out, mode, mode & ~DWORD{ENABLE_WRAP_AT_EOL_OUTPUT});
  }
  std::size_t done = 0;
  bool cut = false;
  while (done < text.size()) {
    DWORD count = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    BOOL written = FALSE;
    cut = win32::CutShort(win32::Party::kConsole, [&] {
      written = WriteConsoleW(out, text.data() + done, want, &count, nullptr);
    });
    done += count;
    if (cut || !written || count == 0) break;
  }
  if (wraps) win32::PutBack(win32::g_output_mode);
  return {cut ? BytesOfUnits(bytes, done) : bytes.size(), cut};
}

/// Writes `bytes` to the standard stream `out`: as text on a console, as
/// they are elsewhere. Returns how many went out before a write was cut
/// short; all of them otherwise, a refused write included, which is no
/// error of the program.
std::size_t WriteStream(HANDLE out, std::string_view bytes) {
  DWORD mode;
  if (IsConsole(out, mode)) return WriteConsoleText(out, mode, bytes).count;
  unsigned long error = 0;
  const Transfer written = win32::WriteAll(out, bytes, win32::PartyOf(out), error);
  return written.cut_short ? written.count : bytes.size();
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
  return WriteStream(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

std::size_t Win32Platform::WriteStderr(std::string_view bytes) {
  return WriteStream(GetStdHandle(STD_ERROR_HANDLE), bytes);
}

}  // namespace brindle4
