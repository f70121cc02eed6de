// What the files of the POSIX platform share in meeting the system: the one
// mapping from a system error to the program's failure number, and the one
// loop that writes a whole buffer.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/failure.h"

namespace brindle4 {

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

/// Raises failure `number`, which the system's `err` led to.
[[noreturn]] void FailWith(int number, int err);

/// Writes `bytes` to `fd`, as many writes as it takes: a write interrupted
/// by a signal is made again, and while a non-blocking descriptor is full
/// (one shared with a parent) it waits until the descriptor takes more.
/// Returns how many bytes were written. Fewer than all means that a write
/// took nothing (errno is then 0) or was refused (errno tells why).
std::size_t WriteAll(int fd, std::string_view bytes);

/// Waits until `fd` has input to read (or is at its end). False, at once or
/// later, when a key or a signal that the keyboard watch takes has come in
/// and was not taken yet; true without waiting while no watch runs. (The
/// keyboard watch's, in posix_console.cpp.)
bool AwaitInput(int fd);

}  // namespace brindle4
