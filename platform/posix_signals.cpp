// The keyboard watch's signals on the POSIX platform: the handlers that
// turn them into the watch's flags, the handlers that put the terminal back
// on the ways out that the run does not see, and the watch's start and stop,
// which install them and put back what they found.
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
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix_console.h"
#include "platform/posix_platform.h"

namespace brindle4 {

using posix::EnterProgramMode;
using posix::FoundTerminal;
using posix::g_break_requested;
using posix::g_end_signal;
using posix::g_found;
using posix::g_input_pending;
using posix::g_program_mode;
using posix::g_requests_watched;
using posix::g_terminal_watch;
using posix::g_waits_end;
using posix::InForeground;
using posix::LeaveProgramMode;
using posix::SignalsBlocked;
using posix::WatchSignals;

namespace {

/// The action that the watch replaced for each signal it handles.
struct Replaced {
  bool installed = false;
  struct sigaction found {};
};
Replaced g_replaced[NSIG];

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

namespace posix {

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

sigset_t RequestSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGIO);
  ForEachEndSignal([&](int number) { sigaddset(&set, number); });
  return set;
}

bool SomethingCameIn() {
  return g_break_requested != 0 || g_end_signal != 0 || g_input_pending != 0;
}

}  // namespace posix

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

int PosixPlatform::EndSignal() { return g_end_signal; }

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
