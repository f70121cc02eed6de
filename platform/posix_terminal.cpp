// The terminal of the POSIX platform while the keyboard watch runs: its
// mode, and the keys read from it as bytes; the waits for keys.
//
// While the watch runs on a terminal, the terminal is in the program's mode:
// no echo, no line editing, no signal keys (ISIG) and no extended input
// processing (IEXTEN), no flow control (IXON), reads that return at once
// (VMIN 0, VTIME 0, without O_NONBLOCK, which would be shared with the
// shell), and SIGIO for each arrival of input (O_ASYNC). Output processing
// is left as it was found. So Ctrl+C, Ctrl+\, Ctrl+S, Ctrl+P and Ctrl+Z
// arrive as the bytes 3, 28, 19, 16 and 26.
//
// Linux is relied on for F_SETOWN_EX, which sends SIGIO to this thread.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/posix_console.h"
#include "platform/posix_keys.h"
#include "platform/posix_platform.h"

namespace brindle4 {

using posix::EnterProgramMode;
using posix::g_break_requested;
using posix::g_end_signal;
using posix::g_found;
using posix::g_input_pending;
using posix::g_program_mode;
using posix::g_terminal_watch;
using posix::InForeground;
using posix::RequestSignals;
using posix::SignalsBlocked;
using posix::SomethingCameIn;
using posix::WatchSignals;

namespace {

/// Whether the terminal is in the program's mode now.
volatile std::sig_atomic_t g_program_mode_on = 0;

/// How long the rest of a key's sequence may take to follow its ESC.
constexpr int kSequenceWaitMs = 50;

/// Sets the terminal's mode. Called only with the watch's signals blocked,
/// SIGTTOU among them, so that the system lets the call through from the
/// background instead of stopping the program.
void SetTerminalMode(const termios& mode, int when) {
  while (tcsetattr(STDIN_FILENO, when, &mode) != 0 && errno == EINTR) {
  }
}

}  // namespace

namespace posix {

bool InForeground() {
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  return group < 0 ? errno == ENOTTY : group == getpgrp();
}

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

void LeaveProgramMode(int when) {
  if (g_program_mode_on == 0) return;
  fcntl(STDIN_FILENO, F_SETFL, g_found.status_flags);  // first: no more SIGIO
  fcntl(STDIN_FILENO, F_SETOWN_EX, &g_found.owner);
  SetTerminalMode(g_found.mode, when);
  g_program_mode_on = 0;  // last: a handler that interrupts this does it all again
}

}  // namespace posix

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

}  // namespace brindle4
