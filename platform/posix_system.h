// What the files of the POSIX platform share in meeting the system: the one
// mapping from a system error to the program's failure number, and the one
// loop that writes a whole buffer.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string_view>

#include "platform/failure.h"
#include "platform/platform.h"

namespace brindle4::posix {

/// What the program was doing when the system refused.
enum class Operation {
  kOpenToRead,
  kOpenToWrite,
  kTransfer,        ///< reading, writing, cutting or closing a disk file
  kDeviceTransfer,  ///< reading or writing a character device
  kOpenPrinter,
  kWritePrinter,
};

/// The failure number for system error `err` met while doing `op`.
int FailureOfErrno(int err, Operation op);

/// System error `err` with strerror's words for it (in the C locale the
/// program keeps: "No such file or directory").
SystemError ErrnoError(int err);

/// Raises the failure for `err` met while doing `op`, with `err` beside it.
[[noreturn]] void Fail(int err, Operation op);

/// Whether a write to the file `st` describes can wait for another party:
/// a pipe, a FIFO, a socket, or a character device other than the memory
/// devices (/dev/null, /dev/zero, ...), which never wait.
bool MayWait(const struct stat& st);

/// Raises failure `number`, which the system's `err` led to.
[[noreturn]] void FailWith(int number, int err);

/// Writes `bytes` to `fd`, as many writes as it takes: a write interrupted
/// by a signal is made again, and while a non-blocking descriptor is full
/// (one shared with a parent) it waits until the descriptor takes more.
/// With `may_wait`, each write first waits for room under the keyboard
/// watch (AwaitReady) and hands over at most a pipe's atomic size, so that
/// a key or a signal cuts the wait short between whole pieces: the result
/// is then marked cut short. Fewer than all otherwise means that a write
/// took nothing (errno is then 0) or was refused (errno tells why).
Transfer WriteAll(int fd, std::string_view bytes, bool may_wait);

// --- Waits under the keyboard watch (posix_waits.cpp) -----------------------

/// Waits until `fd` is ready for `events` (POLLIN: input or its end;
/// POLLOUT: room). False, at once or later, when a key or a signal that the
/// keyboard watch takes has come in and was not taken yet, or, once the run
/// is ending, when `fd` is not ready at once; true without waiting while no
/// watch runs.
bool AwaitReady(int fd, short events);

/// Whether a wait would be cut short now: a key or a signal came in that
/// was not taken yet, or the run is ending. Made just before a system call
/// that waits with no way to wait on it first (an open of a FIFO that has no
/// reader); such a call is cut short by the signal that comes while it
/// waits, as the watch's handlers make no call again.
bool WaitWouldBeCut();

}  // namespace brindle4::posix
