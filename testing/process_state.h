// What a test sees of a process of its own through /proc: whether it has
// ended, the system call it is blocked in, how many bytes it has read and
// how often it has gone to sleep. The tests that run the program wait on
// these until the program is at a known point, never for a fixed time.
#pragma once

#include <sys/types.h>

#include <functional>

namespace brindle4::process_state {

/// What a process is blocked in, as far as the tests tell apart.
enum class Blocked {
  kNothing,          ///< running, or in some other call
  kWaitingForInput,  ///< poll on one descriptor with no time limit: a wait for a key or input
  kWriting,          ///< write to standard output
  kSleeping,         ///< nanosleep: the short pause before the key wait
  kEnded,            ///< the process has ended
};
Blocked BlockedIn(pid_t pid);

/// Whether the system shows which system call a blocked process is in
/// (/proc/PID/syscall).
bool CanSeeSystemCalls(pid_t pid);

/// The bytes the process has read so far with its reads; -1 when that
/// cannot be seen.
long long BytesRead(pid_t pid);

/// How often the process has gone to sleep so far (its voluntary context
/// switches): while it is blocked, the count changes only when something
/// wakes it, such as a signal. -1 when that cannot be seen.
long Sleeps(pid_t pid);

/// Whether `signal` waits, blocked, to be delivered to the process.
bool SignalBlockedPending(pid_t pid, int signal);

/// The process state letter of /proc/PID/stat ('R', 'S', 'T', 'Z', ...), 0
/// when there is none.
char State(pid_t pid);

/// Calls `look` now and then until it holds; false when it does not within
/// ten seconds, which only a broken program should reach.
bool AwaitThat(const std::function<bool()>& look);

}  // namespace brindle4::process_state
