// The waits of the Win32 platform for another party: a read or a write on
// a pipe, a device or the console.
#include "platform/win32_platform.h"

namespace brindle4 {

void Win32Platform::EndWaits() {}

}  // namespace brindle4
