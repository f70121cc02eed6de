// What the files of the POSIX console share: the keyboard watch's flags,
// which its signal handlers set and the run's checks take; the terminal's
// mode as the watch found it, which the watch's start writes and every way
// out puts back; and the few calls that each file gives the others. Only
// the files of the platform include it.
//
// Divisions: the watch's flags; the terminal's mode found; the signal sets
// (posix_signals.cpp); the program's mode (posix_terminal.cpp).
//
// The files: posix_streams.cpp, the standard streams; posix_signals.cpp,
// the watch's signals, their handlers, which put the terminal back, and the
// watch's start and stop; posix_terminal.cpp, the terminal's mode and the
// keys read from it; posix_waits.cpp, the waits for another party.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <termios.h>

#include <csignal>

namespace brindle4::posix {

// --- The watch's flags -------------------------------------------------------

/// Set by the SIGINT handler, taken by TakeKeys.
inline volatile std::sig_atomic_t g_break_requested = 0;
/// The first signal that asked the program to end; 0 before.
inline volatile std::sig_atomic_t g_end_signal = 0;
/// Whether the watch's handlers of the requests are in place.
inline volatile std::sig_atomic_t g_requests_watched = 0;

/// Set once the run is ending (EndWaits): a wait for another party gives
/// way at once.
inline volatile std::sig_atomic_t g_waits_end = 0;

/// Set by the SIGIO handler: the terminal has bytes to read (or made room
/// for output, which costs one empty read).
inline volatile std::sig_atomic_t g_input_pending = 0;
/// Whether the watch wants the terminal in the program's mode.
inline volatile std::sig_atomic_t g_terminal_watch = 0;

// --- The terminal's mode found -----------------------------------------------
//
// The globals below are written by the watch before the handlers that read
// them are installed, and changed only with those signals blocked.

struct FoundTerminal {
  termios mode{};
  int status_flags = 0;
  f_owner_ex owner{};  ///< who was sent SIGIO
};
inline FoundTerminal g_found;
inline termios g_program_mode{};

// --- The signal sets (posix_signals.cpp) -------------------------------------

/// The asynchronous signals whose handlers change the terminal's mode, and
/// SIGTTOU; blocked in each of those handlers and around the watch's own
/// changes.
sigset_t WatchSignals();

/// The signals that bring the run something to look at: the requests and
/// SIGIO. Blocked from the look at their flags until the wait that lets them
/// in, so that one that comes in between still ends the wait.
sigset_t RequestSignals();

/// Whether a request or a key came in that the run has not looked at yet.
bool SomethingCameIn();

/// Blocks `set` while alive; `open()` is the mask found, for a wait that
/// lets the signals in.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(const sigset_t& set) { sigprocmask(SIG_BLOCK, &set, &open_); }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &open_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  const sigset_t& open() const { return open_; }

 private:
  sigset_t open_;
};

// --- The program's mode (posix_terminal.cpp) ---------------------------------

/// Whether the terminal on standard input is the program's to set: it is in
/// the terminal's foreground, or the terminal is not its controlling one (so
/// no shell shares it by job control). Async-signal-safe.
bool InForeground();

/// Puts the terminal into the program's mode when the watch wants it and
/// the program is in the foreground; from the background the terminal is the
/// shell's. Async-signal-safe.
void EnterProgramMode();

/// Puts the terminal back as it was found. Async-signal-safe.
void LeaveProgramMode(int when);

}  // namespace brindle4::posix
