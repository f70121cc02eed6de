// The console of the POSIX platform: the standard streams and the screen;
// the keyboard watch, with SIGINT as the break key and, on a terminal, the
// keys themselves read as bytes; the pause and the key wait.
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

#include "platform/posix_platform.h"
#include "platform/posix_system.h"

namespace brindle4 {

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

/// Set by the SIGINT handler, taken by TakeKeyRequests.
volatile std::sig_atomic_t g_break_requested = 0;

/// Non-zero whenever a request may have come in that TakeKeyRequests has not
/// taken yet: set by the handlers and wherever keys are kept, cleared as
/// TakeKeyRequests begins. A statement check that finds it 0 asks nothing.
volatile std::sig_atomic_t g_key_hint = 1;

void OnInterrupt(int) {
  g_break_requested = 1;
  g_key_hint = 1;
}

// --- The terminal's mode ----------------------------------------------------
//
// While the watch runs on a terminal, the terminal is in the program's mode:
// no echo, no line editing, no signal keys (ISIG) and no extended input
// processing (IEXTEN), no flow control (IXON), reads that return at once
// (VMIN 0, VTIME 0, without O_NONBLOCK, which would be shared with the
// shell), and SIGIO for each arrival of input (O_ASYNC). Output processing
// is left as it was found. So Ctrl+C, Ctrl+S, Ctrl+P and Ctrl+Z arrive as the
// bytes 3, 19, 16 and 26.
//
// The mode, the status flags and the SIGIO owner found are put back by
// StopKeyWatch, and by handlers that exist only while the watch runs:
// SIGTERM, SIGHUP, SIGQUIT and the crash signals put the terminal back and
// then meet the action that was found (the default, or a sanitizer's
// handler), so the program still ends as the signal says. Ctrl+Z is only a
// byte here and is discarded; a SIGTSTP from outside puts the terminal back
// before the program stops, and SIGCONT puts it into the program's mode
// again when the program is in the terminal's foreground.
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

constexpr char kBreakKey = 0x03;        // Ctrl+C
constexpr char kPrinterEchoKey = 0x10;  // Ctrl+P
constexpr char kPauseKey = 0x13;        // Ctrl+S
constexpr char kEscape = 0x1B;
constexpr std::string_view kInsertKey = "\x1b[2~";
/// How long the rest of a key's sequence may take to follow its ESC.
constexpr int kSequenceWaitMs = 50;

void OnInput(int) {
  g_input_pending = 1;
  g_key_hint = 1;
}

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
  g_key_hint = 1;
}

/// Puts the terminal back as it was found. Async-signal-safe.
void LeaveProgramMode(int when) {
  if (g_program_mode_on == 0) return;
  fcntl(STDIN_FILENO, F_SETFL, g_found.status_flags);  // first: no more SIGIO
  fcntl(STDIN_FILENO, F_SETOWN_EX, &g_found.owner);
  SetTerminalMode(g_found.mode, when);
  g_program_mode_on = 0;  // last: a handler that interrupts this does it all again
}

/// A signal whose action the watch replaces while it runs.
struct WatchedSignal {
  int number;
  bool synchronous;  ///< raised by a faulting instruction
  bool installed = false;
  struct sigaction found {};
};

/// The signals that end the program: the terminal is put back first.
WatchedSignal g_ending[] = {
    {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGABRT, false},
    {SIGSEGV, true},  {SIGBUS, true},  {SIGFPE, true},   {SIGILL, true},
};
WatchedSignal g_stop{SIGTSTP, false};
WatchedSignal g_continue{SIGCONT, false};
WatchedSignal g_input{SIGIO, false};

/// The asynchronous signals whose handlers change the terminal's mode, and
/// SIGTTOU; blocked in each of those handlers and around the watch's own
/// changes.
sigset_t WatchSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const WatchedSignal& s : g_ending) {
    if (!s.synchronous) sigaddset(&set, s.number);
  }
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGIO);
  sigaddset(&set, SIGTTOU);
  return set;
}

void OnEndingSignal(int number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // TCSANOW: output that nobody reads must not hold the handler.
  LeaveProgramMode(TCSANOW);
  for (WatchedSignal& s : g_ending) {
    if (s.number != number) continue;
    sigaction(number, &s.found, nullptr);
    // A fault comes again when the handler returns and meets the action
    // found, with its own details; a signal sent by a process is sent again,
    // to be delivered as the handler returns.
    if (!s.synchronous || info == nullptr || info->si_code <= 0) raise(number);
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

/// Installs `action` for `s`, keeping the action found; with `unless`, a
/// signal found with that action keeps it.
void Install(WatchedSignal& s, const struct sigaction& action, void (*unless)(int) = nullptr) {
  s.installed = sigaction(s.number, &action, &s.found) == 0;
  if (s.installed && unless != nullptr && (s.found.sa_flags & SA_SIGINFO) == 0 &&
      s.found.sa_handler == unless) {
    sigaction(s.number, &s.found, nullptr);
    s.installed = false;
  }
}

struct sigaction Action(void (*handler)(int), const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = SA_RESTART;
  return action;
}

void Uninstall(WatchedSignal& s) {
  if (!s.installed) return;
  sigaction(s.number, &s.found, nullptr);
  s.installed = false;
}

/// Blocks the watch's signals while alive.
class WatchSignalsBlocked {
 public:
  WatchSignalsBlocked() {
    const sigset_t set = WatchSignals();
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~WatchSignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  WatchSignalsBlocked(const WatchSignalsBlocked&) = delete;
  WatchSignalsBlocked& operator=(const WatchSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

/// Blocks SIGINT while alive; `open()` is the mask found, for a wait that
/// lets SIGINT in.
class InterruptHeldOff {
 public:
  InterruptHeldOff() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &open_);
  }
  ~InterruptHeldOff() { sigprocmask(SIG_SETMASK, &open_, nullptr); }
  InterruptHeldOff(const InterruptHeldOff&) = delete;
  InterruptHeldOff& operator=(const InterruptHeldOff&) = delete;

  const sigset_t& open() const { return open_; }

 private:
  sigset_t open_;
};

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
  WatchSignalsBlocked blocked;
  Install(g_input, Action(OnInput, mask));  // before O_ASYNC: SIGIO's default ends the program
  if (!g_input.installed) return false;
  struct sigaction ending {};
  ending.sa_sigaction = OnEndingSignal;
  ending.sa_mask = mask;
  ending.sa_flags = SA_RESTART | SA_SIGINFO;
  // A signal ignored when found (nohup, a shell without job control) stays
  // ignored.
  for (WatchedSignal& s : g_ending) Install(s, ending, SIG_IGN);
  Install(g_stop, Action(OnStopSignal, mask), SIG_IGN);
  Install(g_continue, Action(OnContinue, mask));
  g_terminal_watch = 1;
  EnterProgramMode();
  return true;
}

void StopTerminalWatch() {
  {
    WatchSignalsBlocked blocked;
    g_terminal_watch = 0;
    LeaveProgramMode(TCSADRAIN);
    Uninstall(g_continue);
    Uninstall(g_stop);
    for (WatchedSignal& s : g_ending) Uninstall(s);
  }
  // A SIGIO that came meanwhile has now met the watch's handler.
  Uninstall(g_input);
  g_input_pending = 0;
}

/// The length of the key sequence at the start of `bytes` (which starts
/// with ESC), 0 when it is not complete yet: ESC [ parameters final byte,
/// ESC O and a byte, or ESC and a key (Alt and the key).
std::size_t SequenceLength(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  if (bytes[1] == 'O') return bytes.size() >= 3 ? 3 : 0;
  if (bytes[1] != '[') return 2;
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1;  // the final byte
    if (c < 0x20 || c > 0x3F) return i;        // not a sequence's byte: it ends before
  }
  return 0;
}

}  // namespace

PosixPlatform::PosixPlatform(std::string printer) : printer_path_(std::move(printer)) {
  OpenClosedStandardStreams();
  Ignore(SIGPIPE);  // a closed pipe fails the write instead of ending the program
  Ignore(SIGXFSZ);  // a file-size limit fails the write with EFBIG, as a full disk
  stdout_terminal_ = isatty(STDOUT_FILENO) == 1;
  stdin_terminal_ = isatty(STDIN_FILENO) == 1;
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

void PosixPlatform::WriteStdout(std::string_view bytes) {
  WriteAll(STDOUT_FILENO, bytes);  // a refused console write is not an error of the program
}

void PosixPlatform::WriteStderr(std::string_view bytes) {
  WriteAll(STDERR_FILENO, bytes);  // likewise
}

// --- The keyboard watch ---------------------------------------------------------

void PosixPlatform::StartKeyWatch() {
  if (watching_) return;
  struct sigaction watch {};
  watch.sa_handler = OnInterrupt;
  sigemptyset(&watch.sa_mask);
  watch.sa_flags = SA_RESTART;  // reads and writes go on after Ctrl+C
  if (sigaction(SIGINT, &watch, &previous_interrupt_) != 0) return;
  // An interrupt that the caller ignores stays ignored, also one that came
  // in the moment the handler was in place; the break key typed on the
  // program's own terminal still breaks.
  interrupt_watched_ = previous_interrupt_.sa_handler != SIG_IGN;
  if (!interrupt_watched_) {
    sigaction(SIGINT, &previous_interrupt_, nullptr);
    g_break_requested = 0;
  }
  watching_ = true;
  // Standard input that is no terminal was told at start-up: not asked again.
  terminal_watched_ = stdin_terminal_ && StartTerminalWatch();
}

void PosixPlatform::StopKeyWatch() {
  if (!watching_) return;
  if (terminal_watched_) StopTerminalWatch();
  terminal_watched_ = false;
  if (interrupt_watched_) sigaction(SIGINT, &previous_interrupt_, nullptr);
  watching_ = false;
}

const volatile std::sig_atomic_t* PosixPlatform::KeyRequestHint() { return &g_key_hint; }

KeyRequests PosixPlatform::TakeKeyRequests() {
  g_key_hint = 0;  // first: a request that comes later sets it again
  KeyRequests requests;
  // Cleared only when seen set: a Ctrl+C arriving just before the clear is
  // taken together with the one seen.
  if (g_break_requested != 0) {
    g_break_requested = 0;
    requests.break_key = true;
  }
  // No key pressed: no system call.
  if (g_input_pending == 0 && kept_.empty()) return requests;
  if (g_input_pending != 0) {
    g_input_pending = 0;  // before reading: a key that comes later sets it again
    ReadAvailableKeys();
  }
  std::size_t taken = 0;
  while (taken < kept_.size() && !requests.pause) {
    switch (kept_[taken++]) {
      case kBreakKey:
        requests.break_key = true;
        break;
      case kPrinterEchoKey:
        requests.printer_echo = true;
        break;
      case kPauseKey:
        requests.pause = true;  // what follows is for the pause to look at
        break;
      default:  // every other key is discarded
        break;
    }
  }
  kept_.erase(0, taken);
  if (!kept_.empty()) g_key_hint = 1;  // keys kept for the pause are still to be taken
  return requests;
}

void PosixPlatform::ReadAvailableKeys() {
  // Outside the program's mode a read would wait for a whole line, or stop
  // a program in the background.
  if (g_program_mode_on == 0) return;
  char buffer[256];
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
      kept_.append(buffer, static_cast<std::size_t>(count));
      g_key_hint = 1;
    }
    if (count == static_cast<ssize_t>(sizeof buffer) || (count < 0 && errno == EINTR)) continue;
    return;  // all there was (0 or a short count), or the terminal is gone
  }
}

bool PosixPlatform::AwaitKeys(int timeout_ms) {
  for (;;) {
    // SIGINT is held off from the look at the break request until the wait,
    // which lets it in: one that comes in between still ends the wait.
    const InterruptHeldOff held;
    if (g_break_requested != 0) {
      g_break_requested = 0;
      return false;
    }
    if (g_program_mode_on == 0) {
      // Stopped and continued in the background: wait until the program is
      // back in the foreground, and take the terminal again. (A shell's
      // "fg" sends no SIGCONT to a job that is running, so look now and then.)
      if (timeout_ms >= 0) return false;
      if (InForeground()) {
        WatchSignalsBlocked blocked;
        EnterProgramMode();
      } else {
        // Woken at once by a hang-up: the terminal is gone, the wait ends.
        pollfd terminal{STDIN_FILENO, 0, 0};
        const timespec nap{0, 200'000'000};
        if (ppoll(&terminal, 1, &nap, &held.open()) > 0) return false;
      }
      continue;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const timespec limit{timeout_ms / 1000, timeout_ms % 1000 * 1'000'000L};
    const int ready = ppoll(&input, 1, timeout_ms < 0 ? nullptr : &limit, &held.open());
    if (ready < 0 && errno == EINTR) continue;  // SIGIO, SIGCONT, SIGINT, ...
    if (ready <= 0) return false;
    if ((input.revents & POLLIN) != 0) {
      g_input_pending = 0;
      const std::size_t before = kept_.size();
      ReadAvailableKeys();
      if (kept_.size() > before) return true;
    }
    if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
  }
}

std::size_t PosixPlatform::EscapeSequenceLength() {
  for (;;) {
    if (const std::size_t length = SequenceLength(kept_); length != 0) return length;
    // The rest of a key's sequence follows at once; the Esc key alone, or a
    // sequence cut short, is taken as it is.
    if (!AwaitKeys(kSequenceWaitMs)) return kept_.size();
  }
}

void PosixPlatform::WaitForPauseEnd() {
  if (!terminal_watched_) {
    kept_.clear();
    return;
  }
  for (;;) {
    while (!kept_.empty()) {
      const char key = kept_[0];
      if (key == kPauseKey) {  // the pause key itself holds on
        kept_.erase(0, 1);
        continue;
      }
      if (key == kEscape) {
        const std::size_t length = EscapeSequenceLength();
        const bool insert = std::string_view(kept_).substr(0, length) == kInsertKey;
        kept_.erase(0, length);
        if (insert) continue;  // the Insert key does not end the pause
        return;
      }
      kept_.erase(0, 1);  // any other key, the break key too, ends the pause
      return;
    }
    // A break request from outside ends the pause too; so does a hang-up.
    if (!AwaitKeys(-1)) return;
  }
}

void PosixPlatform::DiscardKeys() {
  kept_.clear();
  if (isatty(STDIN_FILENO) != 1 || !InForeground()) return;
  g_input_pending = 0;  // first: a key after the flush sets it again
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void PosixPlatform::AwaitKeyPress() {
  const bool temporary = !terminal_watched_;
  if (temporary) terminal_watched_ = StartTerminalWatch();
  if (!terminal_watched_) return;  // no terminal to take a key from without echo
  timespec pause{0, 200'000'000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  DiscardKeys();
  g_break_requested = 0;
  AwaitKeys(-1);  // a break request from outside, or a hang-up, ends it too
  kept_.clear();  // the key, with whatever came along with it
  if (temporary) {
    StopTerminalWatch();
    terminal_watched_ = false;
  }
}

}  // namespace brindle4
