// The printer of the POSIX platform: the device at the printer's path,
// opened on first use and written in whole.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/posix_platform.h"
#include "platform/posix_system.h"

namespace brindle4 {

void PosixPlatform::WritePrinter(std::string_view bytes) {
  if (printer_ < 0) {
    // Not created when missing; a terminal used as the printer does not
    // become the controlling terminal.
    printer_ = open(printer_path_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (printer_ < 0) Fail(errno, Operation::kOpenPrinter);
  }
  if (WriteAll(printer_, bytes) == bytes.size()) return;
  // A printer that takes nothing is taken to be out of paper.
  Fail(errno == 0 ? ENOSPC : errno, Operation::kWritePrinter);
}

}  // namespace brindle4
