// PosixPlatform: the Platform over a POSIX system (Linux). File names are
// matched without regard to letter case, one component at a time, so names
// written the old upper-case way find the lower-case files on disk. Files
// opened for writing carry a whole-file advisory write lock, so a second
// program writing the same file is refused rather than mixing its output
// in.
//
// The keyboard watch turns SIGINT into a break request, unless the caller
// started the program with SIGINT ignored. When standard
// input is a terminal (and the program is in its foreground), the watch also
// puts the terminal into a mode in which keys arrive as bytes: no echo, no
// line editing, no signal keys, no flow control; output processing stays as
// it was. SIGIO tells the watch that a key has arrived, so a statement check
// with no key pressed makes no system call. Ctrl+C is the break key, Ctrl+S
// the pause key and Ctrl+P the printer-echo key; every other byte is
// discarded. The terminal gets its mode back on every way out: the end of the
// watch, SIGTERM, SIGHUP, SIGQUIT and the crash signals, and for the time the
// program is stopped by SIGTSTP.
#pragma once

#include <fcntl.h>
#include <signal.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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
  int TerminalColumns() override;
  void WriteStdout(std::string_view bytes) override;
  void WriteStderr(std::string_view bytes) override;
  void StartKeyWatch() override;
  void StopKeyWatch() override;
  KeyRequests TakeKeyRequests() override;
  const volatile std::sig_atomic_t* KeyRequestHint() override;
  void WaitForPauseEnd() override;
  void DiscardKeys() override;
  void AwaitKeyPress() override;
  void WritePrinter(std::string_view bytes) override;

  /// The call through which the files test and take their locks: fcntl
  /// with F_GETLK or F_SETLK.
  using LockCall = int (*)(int fd, int command, struct flock* lock);
  /// Test seam: the files' lock calls go to `call` instead of the system,
  /// as on a file system that has no lock support; null puts the system
  /// back.
  void UseLockCall(LockCall call) { lock_call_ = call; }

 private:
  /// Reads the bytes standard input holds now and appends them to kept_.
  void ReadAvailableKeys();
  /// Waits up to `timeout_ms` (-1: no limit) for input and reads it into
  /// kept_. False when nothing came: the time ran out, the terminal hung up,
  /// or a break request arrived from outside (then taken).
  bool AwaitKeys(int timeout_ms);
  /// The length of the key sequence at the start of kept_, which starts
  /// with ESC, reading more when it is not complete yet.
  std::size_t EscapeSequenceLength();

  bool stdout_terminal_ = false;  ///< told once, at start-up
  bool stdin_terminal_ = false;
  bool watching_ = false;
  bool terminal_watched_ = false;           ///< the terminal part of the watch runs
  bool interrupt_watched_ = false;          ///< SIGINT is the break key (not ignored at start)
  struct sigaction previous_interrupt_ {};  ///< SIGINT action before the watch
  /// Bytes read from the terminal that are still to be looked at: what
  /// followed a pause request, for the pause to examine.
  std::string kept_;
  std::string printer_path_;
  int printer_ = -1;              ///< the printer, once opened
  LockCall lock_call_ = nullptr;  ///< null: the system's fcntl
};

}  // namespace brindle4
