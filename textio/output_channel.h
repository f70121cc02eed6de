// TextOutputChannel: a file open for writing. Lines go into a 512-byte
// buffer that reaches the file one system write per full buffer, and once
// more for the rest at close. The old contents are cut away at the first
// flush, or at close when nothing was written, so a closed file holds
// exactly the bytes written through it. A character device gets a buffer of
// one byte and is never cut.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace brindle4 {

class TextOutputChannel {
 public:
  TextOutputChannel(Platform& platform, FileHandle file, std::string located);
  TextOutputChannel(const TextOutputChannel&) = delete;
  TextOutputChannel& operator=(const TextOutputChannel&) = delete;

  /// Appends `bytes`, then 13 10.
  void WriteLine(std::string_view bytes);
  /// Cuts the file if that is still pending and writes the bytes held.
  /// Raises 61 when the system takes fewer bytes than handed over.
  void Flush();
  /// Flushes and closes the file.
  void Close();
  /// Closes the file without writing anything more, ignoring a refusal.
  void Abandon();

  const std::string& located() const { return located_; }

 private:
  static constexpr std::size_t kDiskBuffer = 512;
  void Put(char byte);
  void PutAll(std::string_view bytes);

  Platform& platform_;
  FileHandle file_;
  std::string located_;
  bool is_device_;
  bool truncate_pending_;
  bool open_ = true;
  std::size_t capacity_;
  std::array<char, kDiskBuffer> buffer_{};
  std::size_t count_ = 0;
};

}  // namespace brindle4
