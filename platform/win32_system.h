// What the files of the Win32 platform share in meeting the system: the one
// mapping from a system error (GetLastError) to the program's failure
// number, the one loop that writes a whole buffer, and the one conversion
// of bytes to UTF-16 and the path that a name is opened by.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/win32_waits.h"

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

/// System error `error` with FormatMessage's words for it, in the
/// system's language and the ANSI code page, without the full stop and
/// line end that end them ("The system cannot find the file specified").
SystemError Win32Error(unsigned long error);

/// Raises the failure for `error` met while doing `op`, with `error`
/// beside it.
[[noreturn]] void Fail(unsigned long error, Operation op);

/// Writes `bytes` to `handle` (a HANDLE), as many writes as it takes, each
/// cut short by a break as a call that waits for `party` (win32_waits.h).
/// Returns how many bytes were written, and whether a
/// write was cut short. Fewer than all and not cut short means that a
/// write took nothing (`error` is then 0) or was refused (`error` is the
/// system's error).
Transfer WriteAll(void* handle, std::string_view bytes, Party party, unsigned long& error);

/// What CreateFileW is given for the name `given`: a device by its own name
/// when the system says the name is one (NUL, CON, PRN, AUX, COMn, LPTn,
/// in any directory), else the full path with the \\?\ prefix, which takes
/// paths beyond MAX_PATH. The full path is made as the system makes it:
/// from the current directory (of the drive, for a name like "D:x"), with
/// trailing dots and spaces of a component dropped.
std::wstring PathFor(const std::wstring& given);

/// `bytes` in UTF-16, read in `code_page` (CP_OEMCP for names, CP_UTF8 for
/// the glyphs shown on a console).
std::wstring Widened(std::string_view bytes, unsigned code_page);

}  // namespace brindle4::win32
