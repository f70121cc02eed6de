// How the POSIX platform turns a system error into the program's failure
// number: one mapping, used by every file of the platform.
#pragma once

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

/// Raises the failure for `err` met while doing `op`.
[[noreturn]] void Fail(int err, Operation op);

}  // namespace brindle4
