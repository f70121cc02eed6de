// PosixPlatform: the Platform over a POSIX system (Linux). File names are
// matched without regard to letter case, one component at a time, so names
// written the old upper-case way find the lower-case files on disk. Files
// opened for writing carry a whole-file advisory write lock, so a second
// program writing the same file is refused rather than mixing its output
// in.
//
// The keyboard watch turns SIGINT into a break (Ctrl+Break), and SIGTERM,
// SIGHUP and SIGQUIT into a request to end the program, each unless the
// caller started the program with it ignored. When standard input is a
// terminal (and the program is in its foreground), the watch also puts the
// terminal into a mode in which keys arrive as bytes: no echo, no line
// editing, no signal keys, no flow control; output processing stays as it
// was. SIGIO tells the watch that a key has arrived, so a look at the keys
// with no key pressed makes no system call; the bytes become keys as
// posix_keys.h says. The terminal gets its mode back on every way out: the
// end of the watch, every signal whose default ends the program, and for
// the time the program is stopped by SIGTSTP.
//
// Every call that can wait for another party waits with the watch's
// signals let in, so that a key or a request cuts the wait short, and says
// so in what it returns: a read of a file that is no disk file waits in
// ppoll for its input; a write to a pipe, a FIFO, a socket or a terminal
// (standard output and error, "load.txt", the printer) waits in ppoll for
// room before each piece; a file is opened without waiting (O_NONBLOCK),
// and a FIFO that has no reader yet is opened for writing by an open that
// the signal interrupts. The watch's handlers make no interrupted call
// again.
#pragma once

#include <fcntl.h>
#include <signal.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace brindle4 {

class PosixPlatform final : public Platform {
 public:
  /// A platform whose standard printer is the device at `printer`. Opens
  /// each closed standard stream on /dev/null, and ignores SIGPIPE and
  /// SIGXFSZ, so that a write to a closed pipe or past a file-size limit
  /// fails instead of ending the program.
  explicit PosixPlatform(std::string printer);
  /// Stops the keyboard watch if it is running and closes the printer.
  ~PosixPlatform() override;

  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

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

  /// The call through which the files test and take their locks: fcntl
  /// with F_GETLK or F_SETLK.
  using LockCall = int (*)(int fd, int command, struct flock* lock);
  /// Test seam: the files' lock calls go to `call` instead of the system,
  /// as on a file system that has no lock support; null puts the system
  /// back.
  void UseLockCall(LockCall call) { lock_call_ = call; }

 private:
  /// How a wait for input ended.
  enum class Wait { kWoken, kTimeUp, kGone };

  /// Reads the bytes standard input holds now and appends them to bytes_.
  void ReadAvailableBytes();
  /// Takes the keys at the start of bytes_ and appends them to `keys`; with
  /// `complete`, a sequence begun is taken as it is.
  void KeysOfBytes(std::vector<Key>& keys, bool complete);
  /// Waits up to `timeout_ms` (-1: no limit) for input on the terminal, a
  /// key request or a signal.
  Wait WaitForInput(int timeout_ms);

  bool stdout_terminal_ = false;  ///< told once, at start-up
  bool stdin_terminal_ = false;
  bool stdout_may_wait_ = false;  ///< a write to it can wait for its reader
  bool stderr_may_wait_ = false;
  bool watching_ = false;
  bool terminal_watched_ = false;  ///< the terminal part of the watch runs
  /// Bytes read from the terminal that are no whole key yet: the start of
  /// an escape sequence.
  std::string bytes_;
  std::string printer_path_;
  int printer_ = -1;  ///< the printer, once opened
  bool printer_may_wait_ = false;
  LockCall lock_call_ = nullptr;  ///< null: the system's fcntl
};

}  // namespace brindle4
