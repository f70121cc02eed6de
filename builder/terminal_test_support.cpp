#include "builder/terminal_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

namespace brindle4::terminal_testing {

namespace {

using Clock = std::chrono::steady_clock;

/// Pauses between two looks at the program's state.
void Breathe() { poll(nullptr, 0, 5); }

/// The mode a new pseudo-terminal starts in.
termios FreshMode() {
  // Stays all zero when no pseudo-terminal can be opened.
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

// A write may take only part of the bytes, so the rest is tried again. False can mean that a first
// part was written; on a non-blocking descriptor, a full buffer counts as failure too.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

/// The contents of a small file under /proc; empty when it cannot be read.
std::string ProcFile(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

/// The process state letter of /proc/PID/stat, 0 when there is none.
char ProcessState(pid_t pid) {
  const std::string stat = ProcFile(pid, "stat");
  // The process name stands in parentheses and may itself hold spaces or a ')', so the last one is
  // searched for: "12 (a) b) S 1" gives 'S'.
  const std::size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return 0;
  return stat[close_paren + 2];
}

/// The fields of /proc/PID/syscall: the call's number and its arguments.
std::vector<unsigned long long> SystemCallFields(const std::string& text) {
  std::vector<unsigned long long> fields;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    // Base 0 takes both the decimal call number and the hexadecimal arguments.
    const unsigned long long value = std::strtoull(word.c_str(), &end, 0);
    if (end == word.c_str()) return {};  // "running"
    fields.push_back(value);
  }
  return fields;
}

}  // namespace

termios CookedMode() {
  termios mode = FreshMode();
  mode.c_iflag |= ICRNL | IXON;
  mode.c_oflag |= OPOST;
  // With ONLCR off, a line end reaches the master end as the program wrote it, so output can be
  // compared byte for byte.
  mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  mode.c_lflag |= ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  return mode;
}

// Without ICANON a key can be read before any Enter; without ISIG and IXON, 0x03 and 0x13 stay
// bytes in the queue instead of acting at once; without ECHO typed keys do not mix into the
// output. VMIN and VTIME differ from the zeros the tests expect during a run, so a mode not put
// back fails SameMode.
termios TypeAheadMode() {
  termios mode = CookedMode();
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
  mode.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 5;
  return mode;
}

// Compares field by field, because the structure can hold padding whose bytes say nothing about
// the mode.
bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// --- ScratchDirectory -----------------------------------------------------

ScratchDirectory::ScratchDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/brindle4-terminal-XXXXXX";
  // mkdtemp replaces the X's in place. On failure path_ stays empty, which tells the destructor
  // that there is nothing to remove.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Write(std::string_view name, std::string_view bytes) const {
  const int fd = open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteAll(fd, bytes);
  close(fd);
}

std::string ScratchDirectory::Read(std::string_view name) const {
  const int fd = open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC);
  // Keeps a file that does not exist apart from an empty one, which reads as "".
  if (fd < 0) return "<missing>";
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

void ScratchDirectory::Clear() const {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

bool ScratchDirectory::Exists(std::string_view name) const {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(PathOf(name).c_str(), &st) == 0;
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
  // Only the copies that dup2 makes on descriptors 0 to 2 survive the exec. A master end left open
  // in the program would keep the terminal from hanging up.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Taken before the program exists, as the state that later checks compare against.
  mode_at_start_ = Mode();
  flags_at_start_ = StatusFlags();
  owner_at_start_ = SignalOwner();
  // Written before the fork, so the keys are already queued when the program starts.
  if (!WriteAll(master_, options.typed_ahead)) {
    error_ = "cannot type ahead";
    return;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error_ = "no pipe";
    return;
  }
  // Everything the children need, made before the fork.
  const std::string out_path =
      options.stdout_file.empty() ? "" : options.directory + "/" + options.stdout_file;
  const char* binary = options.binary.c_str();
  const char* directory = options.directory.c_str();
  const bool from_null = options.stdin_from_null;

  shell_ = fork();
  if (shell_ < 0) {
    error_ = "fork";
    close(report[0]);
    close(report[1]);
    return;
  }
  if (shell_ == 0) {
    // The stand-in shell: a session with the terminal as its controlling
    // terminal, the program in the foreground process group.
    close(report[0]);
    // TIOCSCTTY needs a session leader that has no controlling terminal yet, hence setsid first.
    // The exit codes from 120 up tell which step of the set-up failed, and arrive in the test as
    // the run's status.
    if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(120);
    const pid_t program = fork();
    if (program < 0) _exit(121);
    if (program == 0) {
      // Both the program and the shell set the group, since either may run first after the fork.
      setpgid(0, 0);
      // The new group is still in the background here, and tcsetpgrp from there would stop the
      // process with SIGTTOU. The loop below restores the default.
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(slave_, getpid());
      // Ignored signals and the signal mask both pass through exec, so what the test runner set
      // would otherwise change how the program reacts.
      for (int number :
           {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGIO, SIGCONT}) {
        signal(number, SIG_DFL);
      }
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const rlimit no_core = {1, 1};  // 1, not 0: also keeps a core-dump pipe from starting
      setrlimit(RLIMIT_CORE, &no_core);
      const int in = from_null ? open("/dev/null", O_RDONLY) : slave_;
      const int out =
          out_path.empty() ? slave_ : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || chdir(directory) != 0) _exit(122);
      if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(slave_, 2) < 0) _exit(123);
      execl(binary, binary, static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(program, program);
    WriteAll(report[1], std::string_view(reinterpret_cast<const char*>(&program), sizeof program));
    close(report[1]);
    // The shell's copies go too, so that its long wait does not keep the terminal open.
    close(master_);
    close(slave_);
    int status = 0;
    // Without WUNTRACED a stop does not end this wait; only the program's end does.
    while (waitpid(program, &status, 0) < 0) {
      if (errno != EINTR) _exit(124);
    }
    // Death by a signal is told as shells do: SIGTERM, 15, gives 143.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  // With this copy open, the read below would never see the end of the pipe if the shell died
  // before reporting.
  close(report[1]);
  pid_t program = -1;
  ssize_t n;
  do {
    n = read(report[0], &program, sizeof program);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n != static_cast<ssize_t>(sizeof program)) {
    error_ = "the program did not start";
    return;
  }
  program_ = program;
  // Only now, after the blocking type-ahead: ReadAvailable relies on EAGAIN to know when it has
  // read everything.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalRun::~TerminalRun() {
  if (shell_ > 0 && status_ < 0) {
    // Killing the program ends the shell's wait, so the shell exits and can be reaped below.
    if (program_ > 0) kill(program_, SIGKILL);
    int status = 0;
    while (waitpid(shell_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void TerminalRun::Type(std::string_view keys) { WriteAll(master_, keys); }

void TerminalRun::ReadAvailable(int wait_ms) {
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

// The condition sees the whole output since the start, so text shown earlier satisfies it at once.
// If the run ends meanwhile, the condition is tried once more on the final output before false is
// returned.
bool TerminalRun::ReadUntil(const std::function<bool(const std::string&)>& done) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (!done(output_)) {
    if (status_ >= 0 || Clock::now() > deadline) return false;
    ReadAvailable(20);
    int status = 0;
    if (waitpid(shell_, &status, WNOHANG) == shell_) {
      // The program may have written between the last read and its end; this picks up the
      // remainder.
      ReadAvailable(0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return true;
}

bool TerminalRun::ReadUntilShown(std::string_view text) {
  return ReadUntil(
      [text](const std::string& shown) { return shown.find(text) != std::string::npos; });
}

int TerminalRun::Finish() {
  // A second call returns the same status. It is -1 when no shell was started, as it is after a
  // timeout.
  if (status_ >= 0 || shell_ <= 0) return status_;
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline) {
    ReadAvailable(20);
    int status = 0;
    if (waitpid(shell_, &status, WNOHANG) == shell_) {
      ReadAvailable(0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
  }
  return -1;  // the destructor ends it
}

termios TerminalRun::Mode() const {
  // The mode belongs to the terminal, so the test's descriptor shows what the program set through
  // its own.
  termios mode{};
  tcgetattr(slave_, &mode);
  return mode;
}

// Fork and dup2 share one open file, so flags the program changes are visible here.
int TerminalRun::StatusFlags() const { return fcntl(slave_, F_GETFL); }

pid_t TerminalRun::SignalOwner() const {
  f_owner_ex owner{};
  // F_GETOWN would return a process group as a negative number, which can look like an error.
  if (fcntl(slave_, F_GETOWN_EX, &owner) != 0) return -1;
  return owner.pid;
}

bool TerminalRun::CanSeeSystemCalls() const {
  const std::string path = "/proc/" + std::to_string(program_) + "/syscall";
  // The file's permission bits alone do not prove that the kernel lets its contents be read, so a
  // read is tried as well.
  return access(path.c_str(), R_OK) == 0 && !ProcFile(program_, "syscall").empty();
}

TerminalRun::Blocked TerminalRun::BlockedIn() const {
  const char state = ProcessState(program_);
  if (state == 0 || state == 'Z' || state == 'X') return Blocked::kEnded;
  const std::vector<unsigned long long> f = SystemCallFields(ProcFile(program_, "syscall"));
  // A running process gives no fields, and one blocked outside a system call gives three: -1, the
  // stack pointer and the program counter.
  if (f.size() < 4) return Blocked::kNothing;
  const unsigned long long call = f[0];
#ifdef SYS_poll
  // f[0] is the call and f[1] its first argument, so f[2] is the descriptor count and f[3] the
  // timeout. The timeout is an int: only its low 32 bits count, whatever the upper half of the
  // register holds.
  if (call == SYS_poll && f[2] == 1 && (f[3] & 0xFFFFFFFFu) == 0xFFFFFFFFu) {
    return Blocked::kWaitingForKey;  // one descriptor, timeout -1
  }
#endif
  if (call == SYS_ppoll && f[2] == 1 && f[3] == 0) return Blocked::kWaitingForKey;  // no timeout
  if (call == SYS_write && f[1] == 1) return Blocked::kWriting;
#ifdef SYS_nanosleep
  if (call == SYS_nanosleep) return Blocked::kSleeping;
#endif
  if (call == SYS_clock_nanosleep) return Blocked::kSleeping;
  return Blocked::kNothing;
}

TerminalRun::Blocked TerminalRun::AwaitBlockedIn(std::initializer_list<Blocked> states) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline) {
    const Blocked now = BlockedIn();
    // The end of the program is returned even when not asked for, since no other state can follow;
    // kNothing means the time ran out.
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
    const char state = ProcessState(program_);
    if (state == 'T') return true;
    if (state == 0 || state == 'Z' || state == 'X') return false;
    Breathe();
  }
  return false;
}

long TerminalRun::Sleeps() const {
  const std::string status = ProcFile(program_, "status");
  constexpr std::string_view kField = "voluntary_ctxt_switches:";
  const std::size_t at = status.find(kField);
  // "nonvoluntary_ctxt_switches:" contains the same text, so a match counts only at the start of a
  // line.
  if (at == std::string::npos || (at > 0 && status[at - 1] != '\n')) return -1;
  return std::strtol(status.c_str() + at + kField.size(), nullptr, 10);
}

// The count only grows, so it must be taken before the event that wakes the program: from 12, a
// result of 13 shows that it ran and slept again.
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

}  // namespace brindle4::terminal_testing
