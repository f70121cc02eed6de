// Win32Platform: the Platform over Windows. Files are opened with
// CreateFileW by their full path, so names are taken relative to the
// current directory and paths longer than MAX_PATH work; the system matches
// names without regard to letter case, and the reserved names (NUL, CON,
// PRN, AUX, COMn, LPTn) are its devices. Sharing is the lock: a file open
// for writing shares reading only, so another program's writer is refused
// (70). A file open for reading shares writing too, so that the program can
// still open a file it reads and find it the same (55); a second writer of
// a file the program writes, on a channel or through standard output or
// standard error, is told apart from another program's lock by the file's
// identity (55).
//
// Standard output on a console gets the glyphs as UTF-16 through
// WriteConsoleW, leaving the console's code page alone; redirected output
// gets the bytes as they are through WriteFile. The C runtime's streams are
// never used: their text mode would add a 13 before every 10.
//
// The keyboard watch: a console control handler takes Ctrl+C and Ctrl+Break
// as keys. When standard input is a console, the watch also turns off its
// line editing and echo, and a small thread waits on the console input and
// raises a flag when a key arrives, so a look at the keys with no key
// pressed makes no system call. The key events themselves are read on the
// run's thread and become keys as win32_keys.h says. The console's modes are
// put back at the end of the watch, when the console is closed
// (CTRL_CLOSE_EVENT) or the session ends, and on a crash.
//
// A read or a write that can wait for another party (on a pipe, a device
// or the console) is cut short by a break: while the watch runs, a thread
// of its own cancels the call on the run's thread (win32_waits.h), and the
// call says so in what it returns.
//
// The files: win32_files.cpp, the files; the console's in win32_console.h;
// win32_printer.cpp, the printer; win32_system.cpp, the system's errors,
// paths and text.
//
// One Win32Platform exists at a time: the control handler is the process's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/win32_keys.h"

namespace brindle4 {

class Win32Platform final : public Platform {
 public:
  /// A platform whose standard printer is the device or file `printer`
  /// ("PRN"), named as a file name is.
  explicit Win32Platform(std::string printer);
  /// Stops the keyboard watch if it is running and closes the printer. The
  /// files it opened must be gone by then.
  ~Win32Platform() override;

  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  std::unique_ptr<File> OpenToRead(const FileName& name) override;
  std::unique_ptr<File> OpenToWrite(const FileName& name) override;
  bool StdoutIsTerminal() override;
  bool StdinIsTerminal() override;
  std::optional<FileId> DiskFileOf(StandardStream stream) override;
  int TerminalColumns() override;
  std::size_t WriteStdout(std::string_view bytes) override;
  std::size_t WriteStderr(std::string_view bytes) override;
  void StartKeyWatch() override;
  void StopKeyWatch() override;
  void TakeKeys(std::vector<Key>& keys) override;
  bool AwaitKeys(std::vector<Key>& keys) override;
  void DiscardKeys() override;
  void Linger(int milliseconds) override;
  int EndSignal() override;
  void EndWaits() override;
  void EndBySignal(int signal) override;
  std::size_t WritePrinter(std::string_view bytes) override;

 private:
  using Native = void*;  // a HANDLE

  /// The file open on `handle`, which it takes over.
  std::unique_ptr<File> Adopt(Native handle);
  /// When the file at `path` is a disk file that this program writes
  /// already: raises 55 when it is open on a channel; returns it open for
  /// writing (its standard stream's handle, duplicated) when standard output
  /// or standard error writes it, for the channels to refuse; else null.
  std::unique_ptr<File> WrittenElsewhere(const std::wstring& path);

  /// Starts the console part of the watch; false when standard input is not
  /// a console.
  bool StartConsoleWatch();
  void StopConsoleWatch();
  /// Reads the key events the console holds now, appending their keys to
  /// `keys`; returns how many events there were.
  std::size_t ReadAvailableKeys(std::vector<Key>& keys);
  /// Tells the watcher thread that the keys it saw arrive have been read.
  void KeysTaken();

  /// The identities of the disk files open, one entry per open file; each
  /// file takes its own out as it closes.
  std::vector<FileId> open_disk_files_;
  std::uint64_t unknown_identities_ = 0;
  std::string printer_path_;
  Native printer_ = nullptr;

  bool watching_ = false;
  bool console_watched_ = false;  ///< the console part of the watch runs
  Native input_ = nullptr;        ///< the console input, while watched
  Native wake_ = nullptr;         ///< set by the run when it has read the keys
  Native stop_ = nullptr;         ///< ends the watcher thread
  std::thread watcher_;
  /// Set by the watcher thread when keys are waiting to be read.
  std::atomic<bool> keys_pending_{false};
};

}  // namespace brindle4
