#include "testing/terminal_session.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "testing/seccomp_filter.h"
#include "testing/system_calls.h"

namespace brindle4::terminal_testing {

namespace {

using Clock = std::chrono::steady_clock;

/// The mode a new pseudo-terminal starts in.
termios FreshMode() {
  termios mode{};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &mode);
    close(slave);
    close(master);
  }
  return mode;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

/// The status of a process that waitpid gave, as a shell reports it.
int ExitStatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// --- Held calls -------------------------------------------------------------
//
// A seccomp filter that the stand-in shell sets up before it starts the
// program, and that the program inherits: the calls it picks out stop the
// program and wait for an answer on the listener, which the shell hands to
// the test. The test answers "go on" when it lets a call go.

using namespace seccomp_filter;

constexpr sock_filter kHoldSleeps[] = {
    /* 0 */ Load(kArchAt),
    /* 1 */ IfEqual(kAuditArch, 0, 3),
    /* 2 */ Load(kCallAt),
    /* 3 */ IfEqual(SYS_clock_nanosleep, 2, 0),
    /* 4 */ IfEqual(kNanosleep, 1, 0),
    /* 5 */ Return(SECCOMP_RET_ALLOW),
    /* 6 */ Return(SECCOMP_RET_USER_NOTIF),
};

// poll(fds, 1, -1) and ppoll(fds, 1, NULL, mask, size).
constexpr sock_filter kHoldKeyWaits[] = {
    /*  0 */ Load(kArchAt),
    /*  1 */ IfEqual(kAuditArch, 0, 13),
    /*  2 */ Load(kCallAt),
    /*  3 */ IfEqual(kPoll, 0, 4),
    /*  4 */ Load(LowAt(1)),
    /*  5 */ IfEqual(1, 0, 9),
    /*  6 */ Load(LowAt(2)),
    /*  7 */ IfEqual(0xFFFFFFFFu, 8, 7),
    /*  8 */ IfEqual(SYS_ppoll, 0, 6),
    /*  9 */ Load(LowAt(1)),
    /* 10 */ IfEqual(1, 0, 4),
    /* 11 */ Load(LowAt(2)),
    /* 12 */ IfEqual(0, 0, 2),
    /* 13 */ Load(HighAt(2)),
    /* 14 */ IfEqual(0, 1, 0),
    /* 15 */ Return(SECCOMP_RET_ALLOW),
    /* 16 */ Return(SECCOMP_RET_USER_NOTIF),
};

// write(1, ...).
constexpr sock_filter kHoldConsoleWrites[] = {
    /* 0 */ Load(kArchAt),
    /* 1 */ IfEqual(kAuditArch, 0, 4),
    /* 2 */ Load(kCallAt),
    /* 3 */ IfEqual(SYS_write, 0, 2),
    /* 4 */ Load(LowAt(0)),
    /* 5 */ IfEqual(1, 1, 0),
    /* 6 */ Return(SECCOMP_RET_ALLOW),
    /* 7 */ Return(SECCOMP_RET_USER_NOTIF),
};

/// The filter that holds the calls of `hold`.
std::pair<const sock_filter*, std::size_t> HoldingFilter(HeldCall hold) {
  switch (hold) {
    case HeldCall::kSleep:
      return {kHoldSleeps, std::size(kHoldSleeps)};
    case HeldCall::kKeyWait:
      return {kHoldKeyWaits, std::size(kHoldKeyWaits)};
    case HeldCall::kConsoleWrite:
      return {kHoldConsoleWrites, std::size(kHoldConsoleWrites)};
    case HeldCall::kNothing:
      break;
  }
  return {nullptr, 0};
}

/// Sets up the filter for `hold` in this process and what it starts; returns
/// its listener, or -1 when the system offers none. Async-signal-safe.
int HoldCalls(HeldCall hold) {
  const auto [code, length] = HoldingFilter(hold);
  if (code == nullptr) return -1;
  const long listener = Install(code, length, SECCOMP_FILTER_FLAG_NEW_LISTENER);
  if (listener < 0) return -1;
  fcntl(static_cast<int>(listener), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(listener);
}

/// Sends the program's process id, and the listener when there is one.
/// Async-signal-safe.
bool SendProgram(int socket, pid_t program, int listener) {
  return system_calls::SendWithDescriptor(socket, &program, sizeof program, listener);
}

/// Receives what SendProgram sent; the process id is -1 when nothing came.
pid_t ReceiveProgram(int socket, int* listener) {
  pid_t program = -1;
  return system_calls::ReceiveWithDescriptor(socket, &program, sizeof program, listener) ? program
                                                                                         : -1;
}

/// Takes the next held call if one waits on `listener` within `wait_ms`.
bool TakeHeldCall(int listener, int wait_ms, unsigned long long* id) {
  pollfd ready{listener, POLLIN, 0};
  if (poll(&ready, 1, wait_ms) <= 0 || (ready.revents & POLLIN) == 0) return false;
  seccomp_notif call;
  std::memset(&call, 0, sizeof call);
  // ENOENT: the call was let out by a signal meanwhile.
  if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) return false;
  *id = call.id;
  return true;
}

/// Lets the held call `id` go on; false when it is no longer held.
bool LetGo(int listener, unsigned long long id) {
  seccomp_notif_resp answer;
  std::memset(&answer, 0, sizeof answer);
  answer.id = id;
  answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
  return ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer) == 0;
}

/// What the program's process needs to start, made before the fork.
struct ProgramStart {
  const char* binary = nullptr;
  const char* directory = nullptr;
  const char* stdout_path = "";  ///< empty: the terminal
  bool stdin_from_null = false;
  bool hangup_ignored = false;
  unsigned alarm_seconds = 0;
  int terminal = -1;  ///< the slave end
};

/// In the program's process: the signals as a shell leaves them, the
/// standard streams and the directory; then the program. Async-signal-safe.
[[noreturn]] void StartProgram(const ProgramStart& start) {
  for (int number :
       {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGIO, SIGCONT}) {
    signal(number, SIG_DFL);
  }
  if (start.hangup_ignored) signal(SIGHUP, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core = {1, 1};  // 1, not 0: also keeps a core-dump pipe from starting
  setrlimit(RLIMIT_CORE, &no_core);
  const int in = start.stdin_from_null ? open("/dev/null", O_RDONLY) : start.terminal;
  const int out = *start.stdout_path == '\0'
                      ? start.terminal
                      : open(start.stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || chdir(start.directory) != 0) _exit(122);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(start.terminal, 2) < 0) _exit(123);
  if (!system_calls::OnlyStandardStreamsAcrossExec()) _exit(system_calls::kDescriptorLeft);
  if (start.alarm_seconds > 0) alarm(start.alarm_seconds);
  execl(start.binary, start.binary, static_cast<char*>(nullptr));
  _exit(127);
}

/// The stand-in shell's job control: carries out each command byte that
/// comes on `socket` and answers with it ('!' when a call failed), until the
/// test closes its end. 'b' takes the terminal's foreground for the shell and
/// continues the program's process group; 'f' gives the foreground back to
/// it. Async-signal-safe.
void ServeJobControl(int socket, int terminal, pid_t program) {
  for (;;) {
    char command = 0;
    const ssize_t n = read(socket, &command, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bool done = false;
    if (command == 'b') {
      done = tcsetpgrp(terminal, getpgrp()) == 0 && kill(-program, SIGCONT) == 0;
    } else if (command == 'f') {
      done = tcsetpgrp(terminal, program) == 0;
    }
    const char answer = done ? command : '!';
    if (!WriteAll(socket, std::string_view(&answer, 1))) return;
  }
}

}  // namespace

termios CookedMode() {
  termios mode = FreshMode();
  mode.c_iflag |= ICRNL | IXON;
  mode.c_oflag |= OPOST;
  mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  mode.c_lflag |= ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  return mode;
}

termios TypeAheadMode() {
  termios mode = CookedMode();
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
  mode.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 5;
  return mode;
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// --- TerminalRun ----------------------------------------------------------

TerminalRun::TerminalRun(const RunOptions& options) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = options.columns;
  termios mode = options.mode;
  if (openpty(&master_, &slave_, nullptr, &mode, &size) != 0) {
    error_ = "no pseudo-terminal";
    return;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  mode_at_start_ = Mode();
  flags_at_start_ = StatusFlags();
  owner_at_start_ = SignalOwner();
  if (!WriteAll(master_, options.typed_ahead)) {
    error_ = "cannot type ahead";
    return;
  }
  int report[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, report) != 0) {
    error_ = "no socket pair";
    return;
  }
  // Everything the children need, made before the fork.
  ProgramStart start;
  start.binary = options.binary.c_str();
  start.directory = options.directory.c_str();
  const std::string out_path =
      options.stdout_file.empty() ? "" : options.directory + "/" + options.stdout_file;
  start.stdout_path = out_path.c_str();
  start.stdin_from_null = options.stdin_from_null;
  start.hangup_ignored = options.hangup_ignored;
  start.alarm_seconds = options.alarm_seconds;
  start.terminal = slave_;
  const HeldCall hold = options.hold;
  const Seat seat = options.seat;
  const bool job_control = options.job_control && seat == Seat::kShellJob;

  shell_ = fork();
  if (shell_ < 0) {
    error_ = "fork";
    close(report[0]);
    close(report[1]);
    return;
  }
  if (shell_ == 0 && seat != Seat::kShellJob) {
    // The program in a session of its own, with no shell around it.
    close(report[0]);
    if (setsid() < 0) _exit(120);
    if (seat == Seat::kSessionLeader && ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(120);
    const int listener = HoldCalls(hold);
    if (!SendProgram(report[1], getpid(), listener)) _exit(121);
    close(report[1]);
    StartProgram(start);
  }
  if (shell_ == 0) {
    // The stand-in shell: a session with the terminal as its controlling
    // terminal, the program in the foreground process group.
    system_calls::CloseAllBut(slave_, report[1]);
    signal(SIGHUP, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);  // it may take the foreground from the background
    if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(120);
    const int listener = HoldCalls(hold);
    const pid_t program = fork();
    if (program < 0) _exit(121);
    if (program == 0) {
      setpgid(0, 0);
      tcsetpgrp(slave_, getpid());
      StartProgram(start);
    }
    setpgid(program, program);
    SendProgram(report[1], program, listener);
    if (listener >= 0) close(listener);
    close(master_);
    if (job_control) ServeJobControl(report[1], slave_, program);
    close(report[1]);
    close(slave_);
    int status = 0;
    while (waitpid(program, &status, 0) < 0) {
      if (errno != EINTR) _exit(124);
    }
    _exit(ExitStatus(status));
  }
  if (job_control) {
    commands_ = report[0];
    report[0] = -1;
  }
  close(report[1]);
  const pid_t program = ReceiveProgram(job_control ? commands_ : report[0], &listener_);
  if (report[0] >= 0) close(report[0]);
  if (program <= 0) {
    error_ = "the program did not start";
    return;
  }
  program_ = program;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalRun::~TerminalRun() {
  if (commands_ >= 0) close(commands_);  // the shell's job control ends
  if (shell_ > 0 && status_ < 0) {
    if (program_ > 0) kill(program_, SIGKILL);
    int status = 0;
    while (waitpid(shell_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (listener_ >= 0) close(listener_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void TerminalRun::Type(std::string_view keys) { WriteAll(master_, keys); }

void TerminalRun::HangUp() {
  if (master_ < 0) return;
  ReadAvailable(0);
  close(master_);
  master_ = -1;
}

bool TerminalRun::ContinueInBackground() { return ShellCommand('b'); }

bool TerminalRun::BringToForeground() { return ShellCommand('f'); }

bool TerminalRun::ShellCommand(char command) {
  if (commands_ < 0 || !WriteAll(commands_, std::string_view(&command, 1))) return false;
  pollfd answer{commands_, POLLIN, 0};
  const int patience_ms =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());
  if (poll(&answer, 1, patience_ms) <= 0) return false;
  char done = 0;
  return read(commands_, &done, 1) == 1 && done == command;
}

void TerminalRun::Breathe() {
  ServeHeldCalls();
  poll(nullptr, 0, 5);
}

void TerminalRun::ReadAvailable(int wait_ms) {
  ServeHeldCalls();
  if (master_ < 0) {  // hung up: nothing more to read
    poll(nullptr, 0, wait_ms);
    return;
  }
  pollfd shown{master_, POLLIN, 0};
  poll(&shown, 1, wait_ms);
  // Read even when poll saw nothing: a read also brings in what the
  // terminal still holds on its way to the master end.
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // EAGAIN: all there is
    }
  }
}

bool TerminalRun::ReadUntil(const std::function<bool(const std::string&)>& done) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (!done(output_)) {
    if (status_ >= 0 || Clock::now() > deadline) return false;
    ReadAvailable(20);
    int status = 0;
    if (waitpid(shell_, &status, WNOHANG) == shell_) {
      ReadAvailable(0);
      status_ = ExitStatus(status);
    }
  }
  return true;
}

bool TerminalRun::ReadUntilShown(std::string_view text) {
  return ReadUntil(
      [text](const std::string& shown) { return shown.find(text) != std::string::npos; });
}

int TerminalRun::Finish() {
  if (commands_ >= 0) {  // no more commands: the shell waits for the program
    close(commands_);
    commands_ = -1;
  }
  if (status_ >= 0 || shell_ <= 0) return status_;
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline) {
    ReadAvailable(20);
    int status = 0;
    if (waitpid(shell_, &status, WNOHANG) == shell_) {
      ReadAvailable(0);
      status_ = ExitStatus(status);
      return status_;
    }
  }
  return -1;  // the destructor ends it
}

termios TerminalRun::Mode() const {
  termios mode{};
  tcgetattr(slave_, &mode);
  return mode;
}

int TerminalRun::StatusFlags() const { return fcntl(slave_, F_GETFL); }

pid_t TerminalRun::SignalOwner() const {
  f_owner_ex owner{};
  if (fcntl(slave_, F_GETOWN_EX, &owner) != 0) return -1;
  return owner.pid;
}

bool TerminalRun::StopOutput() { return tcflow(slave_, TCOOFF) == 0; }

bool TerminalRun::StartOutput() { return tcflow(slave_, TCOON) == 0; }

bool TerminalRun::CanSeeSystemCalls() const { return system_calls::CanSeeSystemCalls(program_); }

TerminalRun::Blocked TerminalRun::BlockedIn() const { return system_calls::BlockedIn(program_); }

TerminalRun::Blocked TerminalRun::AwaitBlockedIn(std::initializer_list<Blocked> states) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline) {
    const Blocked now = BlockedIn();
    if (now == Blocked::kEnded || std::find(states.begin(), states.end(), now) != states.end()) {
      return now;
    }
    Breathe();
  }
  return Blocked::kNothing;
}

bool TerminalRun::AwaitStopped() {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline) {
    const char state = system_calls::State(program_);
    if (state == 'T') return true;
    if (state == 0 || state == 'Z' || state == 'X') return false;
    Breathe();
  }
  return false;
}

long TerminalRun::Sleeps() const { return system_calls::Sleeps(program_); }

long long TerminalRun::BytesRead() const { return system_calls::BytesRead(program_); }

bool TerminalRun::AwaitBytesRead(long long count) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline) {
    const long long now = BytesRead();
    if (now < 0 || BlockedIn() == Blocked::kEnded) return false;
    if (now >= count) return true;
    Breathe();
  }
  return false;
}

bool TerminalRun::AwaitSleepsAfter(long sleeps) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline) {
    const long now = Sleeps();
    if (now < 0) return false;
    if (now > sleeps) return true;
    Breathe();
  }
  return false;
}

// --- Held calls -----------------------------------------------------------

bool TerminalRun::AwaitHeld() {
  if (listener_ < 0 || released_) return false;
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (!held_ && Clock::now() <= deadline) {
    ReadAvailable(0);
    held_ = TakeHeldCall(listener_, 5, &held_id_);
    if (!held_ && BlockedIn() == Blocked::kEnded) return false;
  }
  return held_;
}

bool TerminalRun::AwaitSignalMet(int signal) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline) {
    if (system_calls::SignalBlockedPending(program_, signal)) return true;
    if (held_ && ioctl(listener_, SECCOMP_IOCTL_NOTIF_ID_VALID, &held_id_) != 0) {
      held_ = false;  // let out by the handler
      return true;
    }
    if (BlockedIn() == Blocked::kEnded) return false;
    Breathe();
  }
  return false;
}

void TerminalRun::Release() {
  if (listener_ < 0) return;
  if (held_) LetGo(listener_, held_id_);  // a call let out meanwhile is made again
  held_ = false;
  released_ = true;
  ServeHeldCalls();
}

void TerminalRun::LetOneGo() {
  if (held_) LetGo(listener_, held_id_);
  held_ = false;
}

void TerminalRun::ServeHeldCalls() {
  if (!released_) return;
  unsigned long long id = 0;
  while (TakeHeldCall(listener_, 0, &id)) LetGo(listener_, id);
}

int TerminalRun::KeysWaiting() const {
  int count = 0;
  return ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
}

bool TerminalRun::AwaitKeysWaiting(int count) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline) {
    if (KeysWaiting() >= count) return true;
    Breathe();
  }
  return false;
}

}  // namespace brindle4::terminal_testing
