// The printer of the Win32 platform: the device (PRN) or file at the
// printer's path, opened on first use and written in whole.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32_platform.h"
#include "platform/win32_system.h"

namespace brindle4 {

using win32::Fail;
using win32::Operation;
using win32::PathFor;
using win32::Widened;

std::size_t Win32Platform::WritePrinter(std::string_view bytes) {
  if (printer_ == nullptr) {
    // Not created when missing.
    const std::wstring path = PathFor(Widened(printer_path_, CP_OEMCP));
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Fail(GetLastError(), Operation::kOpenPrinter);
    if (GetFileType(handle) == FILE_TYPE_DISK) {
      const LARGE_INTEGER none{};
      SetFilePointerEx(handle, none, nullptr, FILE_END);  // a file as the printer grows
    }
    printer_ = handle;
  }
  unsigned long error = 0;
  const Transfer written = win32::WriteAll(printer_, bytes, win32::PartyOf(printer_), error);
  if (written.cut_short || written.count == bytes.size()) return written.count;
  // A printer that takes nothing is taken to be out of paper.
  Fail(error == 0 ? ERROR_OUT_OF_PAPER : error, Operation::kWritePrinter);
}

}  // namespace brindle4
