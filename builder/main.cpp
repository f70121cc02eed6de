// brindle4: builds "load.txt" from "scan.out" and "TORVELD.INI" in the
// current directory.
#include "builder/run_sequence.h"
#include "platform/posix_platform.h"

int main() {
  brindle4::PosixPlatform platform;
  brindle4::TextSpace space;
  return brindle4::RunProgram(platform, space);
}
