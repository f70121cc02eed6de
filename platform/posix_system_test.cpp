// The failure numbers of the system's errors on POSIX: the one mapping,
// case by case, as the manual's list of failures tells them to the user.
#include "platform/posix_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace brindle4::posix {
namespace {

TEST(PosixErrors, ConditionsAreToldApartAsTheManualSays) {
  using namespace failure;
  constexpr Operation kRead = Operation::kOpenToRead;
  constexpr Operation kWrite = Operation::kOpenToWrite;
  static const struct {
    int err;
    Operation op;
    int failure;
  } cases[] = {
      {ENOENT, kRead, kFileNotFound},   // the directories were found first
      {ENOENT, kWrite, kPathNotFound},  // met while creating: a directory is missing
      {ENOTDIR, kRead, kPathNotFound},
      {ENOTDIR, kWrite, kPathNotFound},
      {EACCES, kRead, kPathFileAccessError},
      {EPERM, kWrite, kPathFileAccessError},
      {EISDIR, kWrite, kPathFileAccessError},
      {EROFS, kWrite, kPathFileAccessError},
      {ELOOP, kRead, kPathFileAccessError},  // a link loop
      {ELOOP, kWrite, kPathFileAccessError},
      {EIO, kRead, kDeviceIoError},
      {EIO, kWrite, kDeviceIoError},
      {ENOMEM, kRead, kOutOfMemory},
      {ENOMEM, kWrite, kOutOfMemory},
      {ENXIO, kRead, kDeviceUnavailable},  // a device with no driver, or a socket
      {ENXIO, kWrite, kDeviceUnavailable},
      {ENODEV, kRead, kDeviceUnavailable},
      {ENODEV, kWrite, kDeviceUnavailable},
      {EMFILE, kRead, kFileNotFound},  // no handle left
      {ENFILE, kRead, kFileNotFound},
      {EMFILE, kWrite, kTooManyFiles},
      {ENOSPC, kWrite, kTooManyFiles},
      {EDQUOT, kWrite, kTooManyFiles},
      {ENAMETOOLONG, kRead, kFileNotFound},
      {ENAMETOOLONG, kWrite, kTooManyFiles},
      {EIO, Operation::kTransfer, kDeviceIoError},
      {EBADF, Operation::kTransfer, kPathFileAccessError},
      {EINVAL, Operation::kTransfer, kPathFileAccessError},
      {EAGAIN, Operation::kDeviceTransfer, kDeviceIoError},
      {ENOSPC, Operation::kOpenPrinter, kOutOfPaper},
      {ENOENT, Operation::kOpenPrinter, kDeviceTimeout},
      {EBUSY, Operation::kOpenPrinter, kDeviceTimeout},
      {EIO, Operation::kWritePrinter, kDeviceFault},
      {ENOSPC, Operation::kWritePrinter, kOutOfPaper},
      {EAGAIN, Operation::kWritePrinter, kDeviceIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strerrorname_np(c.err)) + " in operation " +
                 std::to_string(static_cast<int>(c.op)));
    EXPECT_EQ(FailureOfErrno(c.err, c.op), c.failure);
  }
}

}  // namespace
}  // namespace brindle4::posix
