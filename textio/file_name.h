// The program's file-name rules: which bytes a name may hold, and how its
// drive prefix, separators and "." and ".." components are read. The result
// is handed to the platform, which finds the file without regard to case.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace brindle4 {

/// Checks and resolves `name`. Raises 52 for an empty name and 64 for a
/// wildcard, a control byte, a quotation mark or any of + , : ; < = > [ ] |
/// (a colon only as the second byte of a drive prefix). Both "/" and "\"
/// separate directories; a leading separator starts at the root.
FileName ParseFileName(std::string_view name);

}  // namespace brindle4
