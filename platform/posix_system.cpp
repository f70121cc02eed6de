#include "platform/posix_system.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brindle4 {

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

std::size_t WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0) {
      errno = 0;
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) break;
    } else if (errno != EINTR) {
      break;
    }
  }
  return done;
}

}  // namespace brindle4
