// How the Win32 platform turns a system error (GetLastError) into the
// program's failure number: one mapping, used by every file of the platform.
#pragma once

#include "platform/failure.h"

namespace brindle4::win32 {

/// What the program was doing when the system refused.
enum class Operation {
  kOpenToRead,
  kOpenToWrite,
  kTransfer,        ///< reading, writing, cutting or closing a disk file or a pipe
  kDeviceTransfer,  ///< reading or writing a character device
  kOpenPrinter,
  kWritePrinter,
};

/// The failure number for system error `error` met while doing `op`.
int FailureOfError(unsigned long error, Operation op);

/// Raises the failure for `error` met while doing `op`.
[[noreturn]] void Fail(unsigned long error, Operation op);

}  // namespace brindle4::win32
