// The printer of the POSIX platform: the device at the printer's path,
// opened on first use and written in whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/posix_platform.h"
#include "platform/posix_system.h"

namespace brindle4 {

using posix::Fail;
using posix::MayWait;
using posix::Operation;
using posix::WriteAll;

std::size_t PosixPlatform::WritePrinter(std::string_view bytes) {
  if (printer_ < 0) {
    // Not created when missing; a terminal used as the printer does not
    // become the controlling terminal.
    printer_ = open(printer_path_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (printer_ < 0) Fail(errno, Operation::kOpenPrinter);
    struct stat st;
    printer_may_wait_ = fstat(printer_, &st) == 0 && MayWait(st);
  }
  const Transfer written = WriteAll(printer_, bytes, printer_may_wait_);
  if (written.cut_short || written.count == bytes.size()) return written.count;
  // A printer that takes nothing is taken to be out of paper.
  Fail(errno == 0 ? ENOSPC : errno, Operation::kWritePrinter);
}

}  // namespace brindle4
