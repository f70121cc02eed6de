// The console of the POSIX platform: the standard streams and the screen;
// the keyboard watch, with SIGINT as a break and SIGTERM, SIGHUP, SIGQUIT and
// every other signal whose default ends the program as requests to end, and
// on a terminal the keys themselves, read as bytes; the waits for keys; the
// waits of the files and the standard streams for another party.
//
// Divisions: the standard streams; the keyboard watch's signals; the
// terminal's mode; the waits for another party; the platform's screen; the
// keyboard watch.
//
// Linux is relied on in two places: F_SETOWN_EX, which sends SIGIO to this
// thread, and O_PATH, which holds the number of a standard stream that
// cannot be opened on /dev/null.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix_keys.h"
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

namespace brindle4 {

using posix::MayWait;
using posix::WriteAll;

namespace {

// --- The standard streams ----------------------------------------------------

int TerminalWidth(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

/// Ignores `number`, so that the system call it would interrupt fails with
/// an error the program reports.
void Ignore(int number) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(number, &ignore, nullptr);
}

/// Opens each of standard input, output and error that is closed on
/// /dev/null, so that no file the program opens lands on their numbers and
/// console output can never reach one of its files. Where /dev/null cannot
/// be opened, the root directory is held instead, as a descriptor that
/// takes no reads and no writes.
void OpenClosedStandardStreams() {
  // One poll tells which of the three are closed: those it marks POLLNVAL.
  // Where the poll itself fails (no memory for it, or a limit of open files
  // below three), each is looked at by itself.
  pollfd streams[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const bool polled = poll(streams, 3, 0) >= 0;
  for (const pollfd& stream : streams) {
    const bool closed =
        polled ? (stream.revents & POLLNVAL) != 0 : fcntl(stream.fd, F_GETFD) < 0 && errno == EBADF;
    if (!closed) continue;
    // The lower numbers are open by now, so the lowest free one is this one.
    if (open("/dev/null", stream.fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) {
      open("/", O_PATH | O_DIRECTORY);
    }
  }
}

// --- The keyboard watch's signals -------------------------------------------
//
// While the watch runs, SIGINT is a break asked for from outside, and
// SIGTERM, SIGHUP, SIGQUIT and every other asynchronous signal whose default
// ends the program (SIGUSR1, SIGALRM, SIGIO sent by a process, the real-time
// signals, ...) ask the program to end: each sets its flag for the run to
// take at its next check, and a second of them ends the program at once. A
// signal that the caller ignored when the watch started stays ignored.
// SIGPIPE and SIGXFSZ stay ignored: the write they come with fails.
//
// No handler makes the call it interrupted again (no SA_RESTART): a wait for
// another party (ppoll, or an open of a FIFO) ends with EINTR, so that a
// wait never holds a request off.

/// Set by the SIGINT handler, taken by TakeKeys.
volatile std::sig_atomic_t g_break_requested = 0;
/// The first signal that asked the program to end; 0 before.
volatile std::sig_atomic_t g_end_signal = 0;
/// Whether the watch's handlers of the requests are in place.
volatile std::sig_atomic_t g_requests_watched = 0;

/// The action that the watch replaced for each signal it handles.
struct Replaced {
  bool installed = false;
  struct sigaction found {};
};
Replaced g_replaced[NSIG];

/// Set once the run is ending (EndWaits): a wait for another party gives
/// way at once.
volatile std::sig_atomic_t g_waits_end = 0;

/// The signals other than SIGIO that ask the program to end.
constexpr int kEndSignals[] = {
    SIGTERM,   SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

/// Calls `f(number)` for each signal that asks the program to end, other
/// than SIGIO: those above and the real-time signals.
template <typename F>
void ForEachEndSignal(F f) {
  for (int number : kEndSignals) f(number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) f(number);
}

void OnInterrupt(int) { g_break_requested = 1; }

// --- The terminal's mode ----------------------------------------------------
//
// While the watch runs on a terminal, the terminal is in the program's mode:
// no echo, no line editing, no signal keys (ISIG) and no extended input
// processing (IEXTEN), no flow control (IXON), reads that return at once
// (VMIN 0, VTIME 0, without O_NONBLOCK, which would be shared with the
// shell), and SIGIO for each arrival of input (O_ASYNC). Output processing
// is left as it was found. So Ctrl+C, Ctrl+\, Ctrl+S, Ctrl+P and Ctrl+Z
// arrive as the bytes 3, 28, 19, 16 and 26.
//
// The mode, the status flags and the SIGIO owner found are put back by
// StopKeyWatch, and by handlers that exist only while the watch runs: every
// other signal whose default ends the program (SIGUSR1, SIGALRM, the crash
// signals, ...) puts the terminal back and then meets the action that was
// found (the default, or a sanitizer's handler), so the program still ends
// as the signal says; so does the second of the signals that ask the
// program to end. Ctrl+Z is only a byte here and is discarded; a SIGTSTP
// from outside puts the terminal back before the program stops, and SIGCONT
// puts it into the program's mode again when the program is in the
// terminal's foreground.
//
// The globals below are written by the watch before the handlers that read
// them are installed, and changed only with those signals blocked.

/// Set by the SIGIO handler: the terminal has bytes to read (or made room
/// for output, which costs one empty read).
volatile std::sig_atomic_t g_input_pending = 0;
/// Whether the watch wants the terminal in the program's mode.
volatile std::sig_atomic_t g_terminal_watch = 0;
/// Whether the terminal is in the program's mode now.
volatile std::sig_atomic_t g_program_mode_on = 0;

struct FoundTerminal {
  termios mode{};
  int status_flags = 0;
  f_owner_ex owner{};  ///< who was sent SIGIO
};
FoundTerminal g_found;
termios g_program_mode{};

/// How long the rest of a key's sequence may take to follow its ESC.
constexpr int kSequenceWaitMs = 50;

/// Whether the terminal on standard input is the program's to set: it is in
/// the terminal's foreground, or the terminal is not its controlling one (so
/// no shell shares it by job control). Async-signal-safe.
bool InForeground() {
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  return group < 0 ? errno == ENOTTY : group == getpgrp();
}

/// Sets the terminal's mode. Called only with the watch's signals blocked,
/// SIGTTOU among them, so that the system lets the call through from the
/// background instead of stopping the program.
void SetTerminalMode(const termios& mode, int when) {
  while (tcsetattr(STDIN_FILENO, when, &mode) != 0 && errno == EINTR) {
  }
}

/// Puts the terminal into the program's mode when the watch wants it and
/// the program is in the foreground; from the background the terminal is the
/// shell's. Async-signal-safe.
void EnterProgramMode() {
  if (g_terminal_watch == 0 || !InForeground()) return;
  SetTerminalMode(g_program_mode, TCSANOW);  // keys typed ahead stay to be read
  f_owner_ex self{};
  self.type = F_OWNER_PID;
  self.pid = getpid();
  fcntl(STDIN_FILENO, F_SETOWN_EX, &self);
  fcntl(STDIN_FILENO, F_SETFL, g_found.status_flags | O_ASYNC);
  g_program_mode_on = 1;
  g_input_pending = 1;  // what came before, or while stopped, is looked at next
}

/// Puts the terminal back as it was found. Async-signal-safe.
void LeaveProgramMode(int when) {
  if (g_program_mode_on == 0) return;
  fcntl(STDIN_FILENO, F_SETFL, g_found.status_flags);  // first: no more SIGIO
  fcntl(STDIN_FILENO, F_SETOWN_EX, &g_found.owner);
  SetTerminalMode(g_found.mode, when);
  g_program_mode_on = 0;  // last: a handler that interrupts this does it all again
}

/// The signals whose default ends the program at once, other than SIGINT,
/// SIGKILL, those that ask the program to end, and SIGPIPE and SIGXFSZ
/// (ignored by the platform): the program's own abort and the faults; and
/// whether each is raised by a faulting instruction.
struct EndingSignal {
  int number;
  bool synchronous;
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGABRT, false}, {SIGSEGV, true}, {SIGBUS, true}, {SIGFPE, true},
    {SIGILL, true},   {SIGTRAP, true}, {SIGSYS, true},
};

/// Calls `f(number, synchronous)` for each signal that only puts the
/// terminal back.
template <typename F>
void ForEachEndingSignal(F f) {
  for (const EndingSignal& s : kEndingSignals) f(s.number, s.synchronous);
}

bool IsSynchronous(int number) {
  for (const EndingSignal& s : kEndingSignals) {
    if (s.number == number) return s.synchronous;
  }
  return false;
}

/// The asynchronous signals whose handlers change the terminal's mode, and
/// SIGTTOU; blocked in each of those handlers and around the watch's own
/// changes.
sigset_t WatchSignals() {
  sigset_t set;
  sigemptyset(&set);
  ForEachEndingSignal([&](int number, bool synchronous) {
    if (!synchronous) sigaddset(&set, number);
  });
  ForEachEndSignal([&](int number) { sigaddset(&set, number); });
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGIO);
  sigaddset(&set, SIGTTOU);
  return set;
}

/// Puts back the action that the watch found for `number`.
void PutBackFoundAction(int number) {
  sigaction(number, &g_replaced[number].found, nullptr);
  g_replaced[number].installed = false;
}

void OnEndingSignal(int number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // TCSANOW: output that nobody reads must not hold the handler.
  LeaveProgramMode(TCSANOW);
  PutBackFoundAction(number);
  // A fault comes again when the handler returns and meets the action found,
  // with its own details; a signal sent by a process is sent again, to be
  // delivered as the handler returns.
  if (!IsSynchronous(number) || info == nullptr || info->si_code <= 0) raise(number);
  errno = saved_errno;
}

void OnEndSignal(int number) {
  const int saved_errno = errno;
  if (g_end_signal == 0) {
    g_end_signal = number;  // taken at the run's next check
  } else {
    // The second: the program ends at once, as on any other ending signal.
    LeaveProgramMode(TCSANOW);
    PutBackFoundAction(number);
    raise(number);
  }
  errno = saved_errno;
}

void OnStopSignal(int) {
  const int saved_errno = errno;
  LeaveProgramMode(TCSANOW);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // the program stops here
  // Continued.
  sigaction(SIGTSTP, &ours, nullptr);
  EnterProgramMode();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  EnterProgramMode();  // the shell may have set its own mode meanwhile
  errno = saved_errno;
}

/// SIGIO: input on the terminal when the system sends it, a request to end
/// when a process does (unless the caller ignored it).
void OnInputSignal(int number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code > 0) {
    g_input_pending = 1;
    return;
  }
  const struct sigaction& found = g_replaced[SIGIO].found;
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) return;
  OnEndSignal(number);
}

/// An action that runs `handler` with `mask` blocked. A call it interrupts
/// is not made again: it fails with EINTR, which ends a wait.
struct sigaction Action(void (*handler)(int), const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  return action;
}

/// Installs `action` for `number`, keeping the action found; with
/// `unless_ignored`, a signal found ignored stays ignored. Returns whether
/// it was installed. Called with the signal blocked, so that one that comes
/// in meanwhile is not taken by a handler that is put back at once.
bool Install(int number, const struct sigaction& action, bool unless_ignored) {
  Replaced& replaced = g_replaced[number];
  replaced.installed = sigaction(number, &action, &replaced.found) == 0;
  if (replaced.installed && unless_ignored && (replaced.found.sa_flags & SA_SIGINFO) == 0 &&
      replaced.found.sa_handler == SIG_IGN) {
    sigaction(number, &replaced.found, nullptr);  // one pending meanwhile is dropped with it
    replaced.installed = false;
  }
  return replaced.installed;
}

void Uninstall(int number) {
  Replaced& replaced = g_replaced[number];
  if (!replaced.installed) return;
  sigaction(number, &replaced.found, nullptr);
  replaced.installed = false;
}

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

/// The signals that bring the run something to look at: the requests and
/// SIGIO. Blocked from the look at their flags until the wait that lets them
/// in, so that one that comes in between still ends the wait.
sigset_t RequestSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGIO);
  ForEachEndSignal([&](int number) { sigaddset(&set, number); });
  return set;
}

/// Whether a request or a key came in that the run has not looked at yet.
bool SomethingCameIn() {
  return g_break_requested != 0 || g_end_signal != 0 || g_input_pending != 0;
}

/// Starts the terminal part of the watch; false when standard input cannot
/// be watched so (not a terminal, or the program is in the background).
bool StartTerminalWatch() {
  FoundTerminal found;
  if (tcgetattr(STDIN_FILENO, &found.mode) != 0) return false;  // not a terminal
  if (!InForeground()) return false;
  found.status_flags = fcntl(STDIN_FILENO, F_GETFL);
  if (found.status_flags < 0) return false;
  if (fcntl(STDIN_FILENO, F_GETOWN_EX, &found.owner) != 0) return false;
  g_found = found;
  g_program_mode = found.mode;
  g_program_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g_program_mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
  g_program_mode.c_cc[VMIN] = 0;
  g_program_mode.c_cc[VTIME] = 0;

  const sigset_t mask = WatchSignals();
  const SignalsBlocked blocked(mask);
  // Before O_ASYNC: SIGIO's default ends the program.
  if (!g_replaced[SIGIO].installed) return false;
  struct sigaction ending {};
  ending.sa_sigaction = OnEndingSignal;
  ending.sa_mask = mask;
  ending.sa_flags = SA_SIGINFO;
  ForEachEndingSignal([&](int number, bool) { Install(number, ending, true); });
  Install(SIGTSTP, Action(OnStopSignal, mask), true);
  Install(SIGCONT, Action(OnContinue, mask), false);
  g_terminal_watch = 1;
  EnterProgramMode();
  return true;
}

void StopTerminalWatch() {
  {
    const SignalsBlocked blocked(WatchSignals());
    g_terminal_watch = 0;
    LeaveProgramMode(TCSADRAIN);
    Uninstall(SIGCONT);
    Uninstall(SIGTSTP);
    ForEachEndingSignal([](int number, bool) { Uninstall(number); });
  }
}

}  // namespace

// --- The waits for another party --------------------------------------------
//
// A read, a write or an open that can wait for another party waits in ppoll
// with the requests let in, having looked at their flags with the requests
// held off: one that comes in between still ends the wait. Once the run is
// ending, a wait for anything but a terminal gives way at once unless the
// descriptor is ready (nobody may ever read it); a terminal is read by
// whoever sits at it, so "*Break*" and the key wait's prompt wait for room,
// until the next signal or key.

namespace posix {

bool AwaitReady(int fd, short events) {
  if (g_requests_watched == 0) return true;
  const SignalsBlocked held(RequestSignals());
  const bool ending = g_waits_end != 0;
  if (!ending && SomethingCameIn()) return false;
  // A look first, so that only a wait that waits has no time limit (what a
  // wait for a key looks like from outside).
  pollfd ready{fd, events, 0};
  const timespec now{0, 0};
  int count = ppoll(&ready, 1, &now, &held.open());
  if (count == 0 && !(ending && isatty(fd) != 1)) count = ppoll(&ready, 1, nullptr, &held.open());
  return count > 0 || (count < 0 && errno != EINTR);  // a refused poll: the call tells why
}

bool WaitWouldBeCut() { return g_requests_watched != 0 && (g_waits_end != 0 || SomethingCameIn()); }

}  // namespace posix

// --- The screen ---------------------------------------------------------------

/// Whether writes to `fd` can wait for another party (MayWait).
bool StreamMayWait(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && MayWait(st);
}

PosixPlatform::PosixPlatform(std::string printer) : printer_path_(std::move(printer)) {
  OpenClosedStandardStreams();
  Ignore(SIGPIPE);  // a closed pipe fails the write instead of ending the program
  Ignore(SIGXFSZ);  // a file-size limit fails the write with EFBIG, as a full disk
  stdout_terminal_ = isatty(STDOUT_FILENO) == 1;
  stdin_terminal_ = isatty(STDIN_FILENO) == 1;
  stdout_may_wait_ = StreamMayWait(STDOUT_FILENO);
  stderr_may_wait_ = StreamMayWait(STDERR_FILENO);
}

PosixPlatform::~PosixPlatform() {
  StopKeyWatch();
  if (printer_ >= 0) close(printer_);
}

bool PosixPlatform::StdoutIsTerminal() { return stdout_terminal_; }

bool PosixPlatform::StdinIsTerminal() { return stdin_terminal_; }

int PosixPlatform::TerminalColumns() {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (const int columns = TerminalWidth(fd); columns > 0) return columns;
  }
  return 80;
}

std::optional<FileId> PosixPlatform::DiskFileOf(StandardStream stream) {
  struct stat st;
  if (fstat(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO, &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::size_t PosixPlatform::WriteStdout(std::string_view bytes) {
  // A refused console write is not an error of the program.
  const Transfer written = WriteAll(STDOUT_FILENO, bytes, stdout_may_wait_);
  return written.cut_short ? written.count : bytes.size();
}

std::size_t PosixPlatform::WriteStderr(std::string_view bytes) {
  const Transfer written = WriteAll(STDERR_FILENO, bytes, stderr_may_wait_);  // likewise
  return written.cut_short ? written.count : bytes.size();
}

// --- The keyboard watch ---------------------------------------------------------

void PosixPlatform::StartKeyWatch() {
  if (watching_) return;
  watching_ = true;
  g_break_requested = 0;
  g_end_signal = 0;
  g_waits_end = 0;
  {
    const sigset_t mask = WatchSignals();
    sigset_t installing = mask;
    sigaddset(&installing, SIGINT);
    const SignalsBlocked blocked(installing);
    sigset_t none;
    sigemptyset(&none);
    Install(SIGINT, Action(OnInterrupt, none), true);
    ForEachEndSignal([&](int number) { Install(number, Action(OnEndSignal, mask), true); });
    // Found ignored, SIGIO is taken all the same: the terminal's input
    // sends it.
    struct sigaction input {};
    input.sa_sigaction = OnInputSignal;
    input.sa_mask = mask;
    input.sa_flags = SA_SIGINFO;
    Install(SIGIO, input, false);
    g_requests_watched = 1;
  }
  // Standard input that is no terminal was told at start-up: not asked again.
  terminal_watched_ = stdin_terminal_ && StartTerminalWatch();
}

void PosixPlatform::StopKeyWatch() {
  if (!watching_) return;
  if (terminal_watched_) StopTerminalWatch();
  terminal_watched_ = false;
  {
    const SignalsBlocked blocked(WatchSignals());
    g_requests_watched = 0;
    ForEachEndSignal([](int number) { Uninstall(number); });
  }
  // A SIGIO or SIGINT that came meanwhile has now met the watch's handler.
  Uninstall(SIGIO);
  g_input_pending = 0;
  Uninstall(SIGINT);
  watching_ = false;
}

void PosixPlatform::TakeKeys(std::vector<Key>& keys) {
  // Cleared only when seen set: an interrupt arriving just before the clear
  // is taken together with the one seen.
  if (g_break_requested != 0) {
    g_break_requested = 0;
    keys.push_back(Key::kCtrlBreak);
  }
  if (g_input_pending == 0) return;  // no key pressed: no system call
  g_input_pending = 0;               // before reading: a key that comes later sets it again
  ReadAvailableBytes();
  KeysOfBytes(keys, false);
}

void PosixPlatform::ReadAvailableBytes() {
  // Outside the program's mode a read would wait for a whole line, or stop
  // a program in the background.
  if (g_program_mode_on == 0) return;
  char buffer[256];
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) bytes_.append(buffer, static_cast<std::size_t>(count));
    if (count == static_cast<ssize_t>(sizeof buffer) || (count < 0 && errno == EINTR)) continue;
    return;  // all there was (0 or a short count), or the terminal is gone
  }
}

void PosixPlatform::KeysOfBytes(std::vector<Key>& keys, bool complete) {
  std::size_t taken = 0;
  while (taken < bytes_.size()) {
    const posix::TerminalKey key =
        posix::KeyOfBytes(std::string_view(bytes_).substr(taken), complete);
    if (key.length == 0) break;  // a sequence whose rest is still to come
    keys.push_back(key.key);
    taken += key.length;
  }
  bytes_.erase(0, taken);
}

PosixPlatform::Wait PosixPlatform::WaitForInput(int timeout_ms) {
  // The requests are held off from the look at their flags until the wait,
  // which lets them in: one that comes in between still ends the wait.
  const SignalsBlocked held(RequestSignals());
  if (SomethingCameIn()) return Wait::kWoken;
  if (g_program_mode_on == 0) {
    // Stopped and continued in the background: wait until the program is
    // back in the foreground, and take the terminal again. (A shell's "fg"
    // sends no SIGCONT to a job that is running, so look now and then.)
    if (timeout_ms >= 0) return Wait::kTimeUp;
    if (InForeground()) {
      const SignalsBlocked blocked(WatchSignals());
      EnterProgramMode();
      return Wait::kWoken;
    }
    // Woken at once by a hang-up: the terminal is gone.
    pollfd terminal{STDIN_FILENO, 0, 0};
    const timespec nap{0, 200'000'000};
    return ppoll(&terminal, 1, &nap, &held.open()) > 0 ? Wait::kGone : Wait::kWoken;
  }
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const timespec limit{timeout_ms / 1000, timeout_ms % 1000 * 1'000'000L};
  const int ready = ppoll(&input, 1, timeout_ms < 0 ? nullptr : &limit, &held.open());
  if (ready < 0) return errno == EINTR ? Wait::kWoken : Wait::kGone;  // SIGIO, SIGINT, ...
  if (ready == 0) return Wait::kTimeUp;
  g_input_pending = 1;  // what the terminal holds is read next, also after a hang-up
  return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? Wait::kGone : Wait::kWoken;
}

bool PosixPlatform::AwaitKeys(std::vector<Key>& keys) {
  if (!terminal_watched_) return false;
  const std::size_t before = keys.size();
  for (;;) {
    TakeKeys(keys);
    if (keys.size() > before || g_end_signal != 0) return true;
    // The rest of a key's sequence follows its ESC at once; the Esc key
    // alone, or a sequence cut short, is a key as it is.
    const Wait wait = WaitForInput(bytes_.empty() ? -1 : kSequenceWaitMs);
    if (wait == Wait::kGone) {
      TakeKeys(keys);
      KeysOfBytes(keys, true);
      return keys.size() > before;
    }
    if (wait == Wait::kTimeUp) KeysOfBytes(keys, true);
  }
}

void PosixPlatform::DiscardKeys() {
  bytes_.clear();
  g_break_requested = 0;
  if (isatty(STDIN_FILENO) != 1 || !InForeground()) return;
  g_input_pending = 0;  // first: a key after the flush sets it again
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void PosixPlatform::Linger(int milliseconds) {
  timespec pause{milliseconds / 1000, milliseconds % 1000 * 1'000'000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

int PosixPlatform::EndSignal() { return g_end_signal; }

void PosixPlatform::EndWaits() { g_waits_end = 1; }

void PosixPlatform::EndBySignal(int signal) {
  StopKeyWatch();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

}  // namespace brindle4
