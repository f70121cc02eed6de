// The system calls of a program that a test starts: faults made in them,
// the call a process waits in, and what else a test sees of it through
// /proc (how many bytes it has read, how often it has gone to sleep). The
// tests wait on these until the program is at a known point, never for a
// fixed time.
//
// A fault is a seccomp filter that the test's child sets up just before it
// starts the program, which inherits it. The program then meets a real
// error on its real call, so what is tested is its own handling of what
// the system says, down to the platform's reading of errno. A filter either
// fails the calls it picks out at once, or holds each of them until the
// test answers it through the filter's listener, which the child hands to
// the test: the test lets the call go, or makes it fail.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace brindle4::system_calls {

/// How long a test waits for a process before it gives up.
inline constexpr std::chrono::seconds kPatience{10};

/// In the child: every poll of `count` descriptors with a time limit of 0
/// fails with `err`. False when the system sets up no filter.
bool FailPolls(unsigned count, int err);

/// In the child: every write of `size` bytes (write or pwrite64) returns
/// `result` at once, written nothing: 0, or -1 with the errno -`result`.
/// False when the system sets up no filter.
bool FailWrites(std::size_t size, int result);

/// In the child: every read of `size` bytes (read or pread64) is held until
/// the listener answers it. Returns the listener, or -1 when the system
/// offers none.
int HoldReads(std::size_t size);

/// In the child, just before it starts the program: marks every descriptor
/// above standard error close-on-exec, so that the program starts with only
/// 0, 1 and 2 open, as a shell starts it; then looks at /proc/self/fd for
/// one that would still stay open. False when one would. Async-signal-safe.
bool OnlyStandardStreamsAcrossExec();
/// The exit status of a child that found a descriptor that would stay open.
inline constexpr int kDescriptorLeft = 119;

/// In a child that goes on without starting a program (a stand-in shell):
/// closes every descriptor above standard error but `keep` and `also`, so
/// that it holds open no file of the test's (a FIFO's writer, a pipe's end)
/// once the test has closed it. Both are above 2. Async-signal-safe.
void CloseAllBut(int keep, int also);

/// Sends the `size` bytes at `payload` over `socket` (one end of a socket
/// pair), with the descriptor `fd` unless it is -1. Async-signal-safe.
bool SendWithDescriptor(int socket, const void* payload, std::size_t size, int fd);
/// Receives what SendWithDescriptor sent: the bytes into `payload`, the
/// descriptor into `*fd` (-1 when none came). False when fewer bytes came.
bool ReceiveWithDescriptor(int socket, void* payload, std::size_t size, int* fd);

/// Hands the descriptor `fd` over `socket`.
bool SendDescriptor(int socket, int fd);
/// The descriptor that SendDescriptor sent, or -1.
int ReceiveDescriptor(int socket);

/// Answers, on a thread of its own, the reads held on a listener (which it
/// takes over) until it is destroyed. Each read is made, unless `fault`,
/// given the path of the file read, returns an errno for it to fail with.
/// A read held when the program ends is gone with it.
class HeldReads {
 public:
  HeldReads(int listener, std::function<int(const std::string& path)> fault);
  ~HeldReads();
  HeldReads(const HeldReads&) = delete;
  HeldReads& operator=(const HeldReads&) = delete;

 private:
  void Serve();

  int listener_;
  std::function<int(const std::string&)> fault_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

/// Waits until process `pid` (a child of the caller, not yet waited for)
/// is blocked in a poll of the one descriptor `fd` with no time limit: true;
/// false when it ends first, or does not get there within kPatience.
/// Also false when this system does not show what a process waits in
/// (see CanSeeSystemCalls).
bool AwaitPollOf(pid_t pid, int fd);

/// Whether this system shows the system call that process `pid` is in
/// (/proc/PID/syscall).
bool CanSeeSystemCalls(pid_t pid);

/// What a process is blocked in, as far as the tests tell apart.
enum class Blocked {
  kNothing,          ///< running, or in some other call
  kWaitingForInput,  ///< poll on one descriptor with no time limit: a wait for a key or input
  kWriting,          ///< write to standard output, or a wait for room on it
  kWaitingForRoom,   ///< a wait for room on a descriptor other than standard output
  kOpening,          ///< openat: the open of a FIFO waiting for the other end
  kSleeping,         ///< nanosleep: the short pause before the key wait
  kEnded,            ///< the process has ended
};
Blocked BlockedIn(pid_t pid);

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
/// kPatience, which only a broken program should reach.
bool AwaitThat(const std::function<bool()>& look);

}  // namespace brindle4::system_calls
