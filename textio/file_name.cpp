#include "textio/file_name.h"

#include <string>

namespace brindle4 {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsRefused(unsigned char c) {
  if (c < 0x20) return true;
  return std::string_view("*?\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Adds one component, resolving "." and "..". A ".." that climbs above a
// relative name's start is kept, so it climbs above the current directory;
// above the root there is nothing to climb.
void AddPart(FileName& name, std::string_view part) {
  if (part.empty() || part == ".") return;
  if (part == "..") {
    if (!name.parts.empty() && name.parts.back() != "..") {
      name.parts.pop_back();
      return;
    }
    if (name.from_root) return;
  }
  name.parts.emplace_back(part);
}

}  // namespace

FileName ParseFileName(std::string_view name) {
  if (name.empty()) throw Failure(failure::kBadFileNameOrNumber);
  FileName result;
  if (name.size() >= 2 && name[1] == ':' && IsLetter(name[0])) {
    result.drive = UpperCase(name[0]);
    name.remove_prefix(2);
  }
  for (char c : name) {
    if (IsRefused(static_cast<unsigned char>(c))) throw Failure(failure::kBadFileName);
  }
  if (!name.empty() && IsSeparator(name.front())) result.from_root = true;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      AddPart(result, name.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return result;
}

}  // namespace brindle4
