#include "platform/posix_system.h"

#include <limits.h>
#include <poll.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brindle4::posix {

/// The failure raised when `op` meets system error `err`. Every errno the
/// platform turns into a failure passes through here; lock conflicts and
/// a full medium are handled where they occur (70, and a short count).
int FailureOfErrno(int err, Operation op) {
  switch (op) {
    case Operation::kOpenToRead:
    case Operation::kOpenToWrite:
      switch (err) {
        case ENOENT:
          // Reading, the directories were checked first: the file is
          // missing. Met while creating: a directory vanished under us, or
          // a link leads into one that is missing.
          return op == Operation::kOpenToRead ? failure::kFileNotFound : failure::kPathNotFound;
        case ENOTDIR:
          return failure::kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ELOOP:  // a link that leads round in a circle: there, but no way to the file
          return failure::kPathFileAccessError;
        case EIO:
          return failure::kDeviceIoError;
        case ENOMEM:
          return failure::kOutOfMemory;
        case ENXIO:   // a device with no driver behind it; also a socket, which opens so
        case ENODEV:  // a device of a kind the system does not know
          return failure::kDeviceUnavailable;
        default:
          // EMFILE, ENFILE (no handle left), and for writing ENOSPC, EDQUOT;
          // our choice for the rest (ENAMETOOLONG, ETXTBSY, ...).
          return op == Operation::kOpenToRead ? failure::kFileNotFound : failure::kTooManyFiles;
      }
    case Operation::kTransfer:  // Read, Write, Truncate, Close
      // Our choice: only EIO is a device fault, everything else (EBADF,
      // EPIPE, EINVAL, ...) is an access error.
      return err == EIO ? failure::kDeviceIoError : failure::kPathFileAccessError;
    case Operation::kDeviceTransfer:  // a character device refusing a read or a write
      return failure::kDeviceIoError;
    case Operation::kOpenPrinter:
      // The printer driver refuses the open with ENOSPC when the paper is
      // out. Our choice for every other refusal (missing, offline, busy):
      // a printer that is not ready.
      return err == ENOSPC ? failure::kOutOfPaper : failure::kDeviceTimeout;
    case Operation::kWritePrinter:
      switch (err) {
        case EIO:  // the printer driver's report of a fault or of going offline
          return failure::kDeviceFault;
        case ENOSPC:  // the printer driver's report of no paper
          return failure::kOutOfPaper;
        default:  // our choice for the rest (EAGAIN, ETIMEDOUT, EBADF, ...)
          return failure::kDeviceIoError;
      }
  }
  return failure::kFileNotFound;
}

SystemError ErrnoError(int err) { return {err, std::strerror(err)}; }

[[noreturn]] void Fail(int err, Operation op) { FailWith(FailureOfErrno(err, op), err); }

[[noreturn]] void FailWith(int number, int err) { throw Failure(number, ErrnoError(err)); }

bool MayWait(const struct stat& st) {
  constexpr unsigned kMemoryDevices = 1;  // Linux: /dev/null, /dev/zero, /dev/full, ...
  if (S_ISCHR(st.st_mode)) return major(st.st_rdev) != kMemoryDevices;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

Transfer WriteAll(int fd, std::string_view bytes, bool may_wait) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (may_wait && !AwaitReady(fd, POLLOUT)) return {done, true};
    // A pipe that shows room takes a piece of its atomic size whole.
    const std::size_t piece =
        may_wait ? std::min<std::size_t>(bytes.size() - done, PIPE_BUF) : bytes.size() - done;
    const ssize_t count = write(fd, bytes.data() + done, piece);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0) {
      errno = 0;
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (may_wait) continue;  // the wait above looks again
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) break;
    } else if (errno != EINTR) {
      break;
    }
  }
  return {done, false};
}

}  // namespace brindle4::posix
