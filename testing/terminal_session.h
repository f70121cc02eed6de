// Runs the built program on a pseudo-terminal, as a shell runs it on a
// terminal: a small stand-in shell is the session leader with the terminal
// as its controlling terminal, and starts the program in a process group of
// its own in the terminal's foreground; the shell can also move the job to
// the background and back, as "bg" and "fg" do. The program can instead be
// the session leader itself, or hold the terminal without its being the
// controlling terminal of any session. The test holds both ends of the
// terminal: it types keys on the master end, reads what the program shows
// there, and looks at the terminal's mode on the slave end, whose open file
// description is the one the program gets as its standard input.
//
// A run can also hold one kind of system call of the program at its start
// until the test lets it go (a seccomp filter with a listener, set up before
// the program starts), so that the test acts while the program is known to
// be at that point, however slow the machine.
//
// Nothing here waits a fixed time: every wait is for something to happen,
// given up after kPatience, which only a broken program should reach.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "testing/scratch_directory.h"
#include "testing/system_calls.h"

namespace brindle4::terminal_testing {

/// How long a test waits for the program before it gives up.
inline constexpr std::chrono::seconds kPatience{10};

/// A shell's usual mode: line editing, echo, the signal keys and flow
/// control, output processing without the newline translation, so the
/// program's bytes arrive as written.
termios CookedMode();
/// A mode in which keys typed before the program starts wait as bytes: no
/// line editing, no echo, no signal keys, no flow control (VMIN 1, VTIME 5,
/// IEXTEN on, so that the program's own mode differs from it).
termios TypeAheadMode();

/// Whether two modes are the same in every field.
bool SameMode(const termios& a, const termios& b);

/// A system call of the program that a run can hold at its start.
enum class HeldCall {
  kNothing,
  kSleep,         ///< nanosleep: the short pause before the key wait
  kKeyWait,       ///< poll on one descriptor with no time limit: the wait for a key
  kConsoleWrite,  ///< write to standard output: a console line
};

/// How the program holds the terminal.
enum class Seat {
  /// A job of the stand-in shell, the session leader, in the terminal's
  /// foreground: the usual set-up.
  kShellJob,
  /// The leader of the terminal's session itself, with no shell, as a
  /// terminal window starts its own program: a hang-up signals it.
  kSessionLeader,
  /// In a session of its own that has no controlling terminal (setsid
  /// without TIOCSCTTY): the terminal is only its standard streams.
  kNoControllingTerminal,
};

struct RunOptions {
  std::string binary;
  std::string directory;        ///< the program's current directory
  termios mode = CookedMode();  ///< the terminal's mode at the start
  unsigned short columns = 80;
  std::string typed_ahead;             ///< keys typed before the program starts
  bool stdin_from_null = false;        ///< standard input from /dev/null instead
  std::string stdout_file;             ///< when set: standard output to this file in `directory`
  HeldCall hold = HeldCall::kNothing;  ///< the calls held until the test lets them go
  bool hangup_ignored = false;         ///< the program starts with SIGHUP ignored, as under nohup
  /// When not 0: an alarm() of this many seconds set just before the exec,
  /// which the program inherits, as from a script's time limit.
  unsigned alarm_seconds = 0;
  Seat seat = Seat::kShellJob;
  /// The stand-in shell takes job-control commands (ContinueInBackground,
  /// BringToForeground); only with Seat::kShellJob.
  bool job_control = false;
};

/// One run of the program on a new pseudo-terminal. The stand-in shell
/// ignores SIGHUP and passes none on, so it outlives a hang-up of the
/// terminal and reports how the program ended.
class TerminalRun {
 public:
  explicit TerminalRun(const RunOptions& options);
  /// Ends the program when it is still running.
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  /// Whether the run started; `error()` says why not.
  bool ok() const { return program_ > 0; }
  const std::string& error() const { return error_; }
  /// The program's process id.
  pid_t pid() const { return program_; }

  /// What the program has shown so far (as far as it was read).
  const std::string& output() const { return output_; }

  /// Types `keys` on the terminal.
  void Type(std::string_view keys);

  /// Reads the program's output until `done(output())` holds; false when it
  /// does not within the patience.
  bool ReadUntil(const std::function<bool(const std::string&)>& done);
  bool ReadUntilShown(std::string_view text);

  /// Reads until the program has ended and everything it showed is read.
  /// Returns its exit status, 128 plus the signal when a signal ended it,
  /// -1 when it did not end within the patience.
  int Finish();

  /// The terminal's mode, file status flags and SIGIO owner now.
  termios Mode() const;
  int StatusFlags() const;
  pid_t SignalOwner() const;
  /// The same before the program started.
  const termios& ModeAtStart() const { return mode_at_start_; }
  int StatusFlagsAtStart() const { return flags_at_start_; }
  pid_t SignalOwnerAtStart() const { return owner_at_start_; }

  /// Whether the system shows which system call a blocked process is in
  /// (/proc/PID/syscall); the waits below need it.
  bool CanSeeSystemCalls() const;
  /// What the program is blocked in: waiting for input (a key, or a file's
  /// input, which look alike), writing to standard output, sleeping, ended.
  using Blocked = system_calls::Blocked;
  Blocked BlockedIn() const;
  /// Waits until the program is blocked in one of `states` (or has ended);
  /// returns which, kNothing when the patience ran out.
  Blocked AwaitBlockedIn(std::initializer_list<Blocked> states);
  /// Waits until the program is blocked waiting for a key, or for the input
  /// of a file. False when it does not come to that.
  bool AwaitWaitingForKey() {
    return AwaitBlockedIn({Blocked::kWaitingForInput}) == Blocked::kWaitingForInput;
  }
  /// Waits until the program is blocked writing to standard output, which
  /// happens once the terminal's buffer is full because nobody reads it.
  bool AwaitBlockedWriting() { return AwaitBlockedIn({Blocked::kWriting}) == Blocked::kWriting; }
  /// Waits until the program is stopped by a signal.
  bool AwaitStopped();

  /// Whether the run can hold the program's calls named in the options;
  /// false when the system offers no seccomp listener.
  bool CanHoldCalls() const { return listener_ >= 0; }
  /// Waits until the program is held at the start of such a call; false
  /// when it ends first or the patience runs out.
  bool AwaitHeld();
  /// Waits, after `signal` was sent to the held program, until the program
  /// has met it: either the signal is pending, blocked, or its handler has
  /// run, which lets the held call out (to be made again at once when the
  /// handler asks for restarts). False when neither comes.
  bool AwaitSignalMet(int signal);
  /// Lets the held call go on, and from now on every such call at once.
  void Release();
  /// Lets the held call go on, and holds the next such call.
  void LetOneGo();

  /// The number of typed bytes waiting on the terminal to be read; -1 when
  /// it cannot be seen (the terminal hung up).
  int KeysWaiting() const;
  /// Waits until at least `count` typed bytes wait to be read.
  bool AwaitKeysWaiting(int count);

  /// Hangs the terminal up: closes the master end, as closing a terminal
  /// window does. What the program shows after that is lost.
  void HangUp();

  /// Stops the terminal's output, as an XOFF from a flow-controlled line
  /// does (tcflow TCOOFF): the program's writes to it wait for room until
  /// StartOutput. False when the system refuses.
  bool StopOutput();
  bool StartOutput();

  /// As a shell's "bg" for a stopped job: the shell takes the terminal's
  /// foreground for itself, then sends SIGCONT to the program's process
  /// group. False when the shell did not do it.
  bool ContinueInBackground();
  /// As a shell's "fg" for a job that is running: the program's process
  /// group gets the terminal's foreground back, and no signal is sent.
  bool BringToForeground();

  /// How often the program has gone to sleep so far (its voluntary context
  /// switches): while it is blocked, the count changes only when something
  /// wakes it, such as a signal.
  long Sleeps() const;
  /// Waits until the program has gone to sleep more often than `sleeps`.
  bool AwaitSleepsAfter(long sleeps);

  /// The bytes the program has read so far; -1 when that cannot be seen.
  long long BytesRead() const;
  /// Waits until the program has read at least `count` bytes.
  bool AwaitBytesRead(long long count);

 private:
  /// Reads what is there now; waits up to `wait_ms` for something first.
  void ReadAvailable(int wait_ms);
  /// Pauses between two looks at the program's state.
  void Breathe();
  /// Once released: lets every held call that is waiting go on.
  void ServeHeldCalls();
  /// Has the stand-in shell carry out `command` and waits for it to be done.
  bool ShellCommand(char command);

  int master_ = -1;
  int slave_ = -1;
  pid_t shell_ = -1;    ///< the stand-in shell, our child (the program itself outside a shell)
  int commands_ = -1;   ///< the socket to the shell's job control
  pid_t program_ = -1;  ///< the program, the shell's child
  int status_ = -1;     ///< the exit status once known
  termios mode_at_start_{};
  int flags_at_start_ = -1;
  pid_t owner_at_start_ = -1;
  std::string output_;
  std::string error_;
  int listener_ = -1;  ///< the seccomp listener of the held calls
  unsigned long long held_id_ = 0;
  bool held_ = false;  ///< a call was taken and not answered yet
  bool released_ = false;
};

}  // namespace brindle4::terminal_testing
