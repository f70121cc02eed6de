// Files for the tests that run the program or the platform on this
// machine's own file system: a scratch directory of their own, and the
// bytes of a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindle4 {

/// The bytes of the file at `path`; an empty text, and a test failure, when
/// it cannot be read.
std::string ReadFile(const std::string& path);

/// A fresh scratch directory, removed with everything in it at the end.
/// Throws when none can be made, which ends the test that wanted it: a test
/// never falls back to another directory.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }
  /// Writes the file `name` with `bytes`; a test failure when it cannot.
  void Write(std::string_view name, std::string_view bytes) const;
  /// The bytes of the file `name`; "<missing>" when there is none.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  /// The names in the directory, sorted.
  std::vector<std::string> Names() const;
  /// Removes everything in the directory.
  void Clear() const;

 private:
  std::string path_;
};

}  // namespace brindle4
