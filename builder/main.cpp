// brindle4: builds "load.txt" from "scan.out" and "TORVELD.INI" in the
// current directory.
#include <cstdlib>

#include "builder/command_line.h"
#include "builder/run_sequence.h"
#ifdef _WIN32
#include "platform/win32_platform.h"
using SystemPlatform = brindle4::Win32Platform;
#else
#include "platform/posix_platform.h"
using SystemPlatform = brindle4::PosixPlatform;
#endif

namespace {

// Whether `bytes` of memory can be had for the program's texts. The probe
// goes through a volatile pointer so that it is really made.
bool MemoryFor(std::size_t bytes) {
  void* volatile probe = std::malloc(bytes);
  const bool available = probe != nullptr;
  std::free(probe);
  return available;
}

}  // namespace

int main(int argc, char* argv[]) {
  SystemPlatform platform(BRINDLE4_PRINTER);  // fixed when the program is built
  const brindle4::CommandLine command_line =
      brindle4::ReadCommandLine(argc, argv, brindle4::kSystemWording);
  if (command_line.answer) {
    platform.WriteStdout(*command_line.answer);  // and nothing else: no file is opened
    return brindle4::kExitDone;
  }
  if (!command_line.note.empty()) platform.WriteStderr(command_line.note);
  brindle4::TextSpace space;
  if (!MemoryFor(space.capacity())) {
    platform.WriteStdout("\r\nOut of memory\r\n");
    return brindle4::kExitFailed;
  }
  return brindle4::RunProgram(platform, space);
}
