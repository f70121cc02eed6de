// How the implementations of the file system match a name without regard
// to letter case: both sides upper-cased, the letters a to z only, so that
// names written the old upper-case way find the files as they are on disk.
// A helper of the implementations (POSIX, the fake), not of the seam.
#pragma once

#include <string>
#include <string_view>

namespace brindle4 {

/// `name` with the letters a to z upper-cased and every other byte kept:
/// the form in which names are matched without regard to letter case.
inline std::string UpperCaseName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace brindle4
