// TextOutputChannel: a file open for writing. Lines go into a 512-byte
// buffer that reaches the file one system write per full buffer, and once
// more for the rest at close. The old contents are cut away at the first
// flush, or at close when nothing was written, so a closed file holds
// exactly the bytes written through it. Only a disk file is cut: a character
// device gets a buffer of one byte, and a stream (a pipe, a FIFO) takes the
// blocks as they come. A flush that fails drops the file, which closes it:
// the channel is closed from then on, and only open() may be asked of it.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace brindle4 {

class TextOutputChannel {
 public:
  explicit TextOutputChannel(std::unique_ptr<File> file);
  TextOutputChannel(const TextOutputChannel&) = delete;
  TextOutputChannel& operator=(const TextOutputChannel&) = delete;

  /// Appends `bytes`, then 13 10.
  void WriteLine(std::string_view bytes);
  /// Cuts the file if that is still pending and writes the bytes held.
  /// Raises 61 when the system takes fewer bytes than handed over. Whatever
  /// it raises, the file is closed first, without writing anything more.
  void Flush();
  /// Flushes and closes the file.
  void Close();

  /// Whether the file is still held: not dropped by a failed flush.
  bool open() const { return file_ != nullptr; }
  /// The file's identity; only while open.
  const FileId& id() const { return file_->id(); }
  /// Whether the file is as it was found: not cut, nothing written.
  bool untouched() const { return !touched_; }

 private:
  static constexpr std::size_t kDiskBuffer = 512;
  void Put(char byte);
  /// Makes room in the full buffer: hands over all of it, or for a stream
  /// the whole lines it holds.
  void MakeRoom();
  /// Writes `bytes` to the file; raises 61 for a short count. A write that
  /// the ending run cut short leaves the file as it is from then on.
  void Hand(File& file, std::span<const char> bytes);
  void PutAll(std::string_view bytes);
  /// The flush, on the file taken out of the channel while it is written.
  void WriteHeld(File& file);

  std::unique_ptr<File> file_;
  FileKind kind_;
  bool truncate_pending_;
  bool touched_ = false;  ///< cut or written to
  bool left_ = false;     ///< a write was cut short as the run ended: no more is written
  std::size_t capacity_;
  std::array<char, kDiskBuffer> buffer_{};
  std::size_t count_ = 0;
};

}  // namespace brindle4
