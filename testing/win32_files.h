// Files for the Windows tests, made and read through the system alone, so
// that what the program or the platform did to them is seen as it is.
#pragma once

#include <string>
#include <string_view>

namespace brindle4 {

/// `text` as a wide string, byte for byte (the tests' names are ASCII).
std::wstring Wide(std::string_view text);
/// `text` as bytes, one for each wide character.
std::string Narrow(std::wstring_view text);

/// Writes the file `path` with `bytes`; a test failure when it cannot.
void Put(const std::wstring& path, std::string_view bytes);
void Put(std::string_view path, std::string_view bytes);

/// The bytes of the file `path`, "<missing>" when it cannot be opened.
std::string Contents(const std::wstring& path);
std::string Contents(std::string_view path);

}  // namespace brindle4
