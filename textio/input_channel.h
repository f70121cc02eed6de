// TextInputChannel: a file open for sequential reading. Bytes are taken from
// a 512-byte buffer one at a time, with one byte of push-back as the only
// look-ahead. A 0x1A byte or the end of the file sets the end mark, which
// stays set while the channel is open; nothing behind a 0x1A is delivered.
// Runs of ordinary bytes are moved out of the buffer whole (their ends
// found with a table of the stop bytes), which takes the same bytes and
// reads the same blocks as taking them one at a time.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "textio/text.h"

namespace brindle4 {

class TextInputChannel {
 public:
  /// The bytes that end a run of ordinary bytes, marked by byte value.
  using Stops = std::array<bool, 256>;

  explicit TextInputChannel(std::unique_ptr<File> file) : file_(std::move(file)) {}
  TextInputChannel(const TextInputChannel&) = delete;
  TextInputChannel& operator=(const TextInputChannel&) = delete;

  /// The next whole line, without its terminator. Raises 62 when no byte is
  /// left and 5 for a line of 32767 bytes or more.
  Text ReadLine(TextSpace& space);
  /// Whether no byte is left to read: the end of the file, or a 0x1A.
  bool AtEnd();
  /// The next comma- or line-separated item as a text.
  Text ReadTextItem(TextSpace& space);
  /// The next item converted to a single-precision number.
  float ReadNumberItem();

  /// Closes the file; raises when the system refuses.
  void Close() { file_->Close(); }

  const FileId& id() const { return file_->id(); }

 private:
  static constexpr int kEnd = -1;

  /// The next byte (0..255), or kEnd.
  int Take();
  /// Makes the byte taken last the next one taken again.
  void PushBack() { --position_; }
  /// Takes the bytes up to the first of `stops` and appends them to `raw`,
  /// as taking and retaining each would; the stop byte is left to be taken.
  /// Stops at the end of the data too. Raises 5 when `raw` would grow to
  /// the length limit.
  void TakeRun(const Stops& stops, std::string& raw);
  /// Skips spaces and takes an item's first byte; raises 62 at the end.
  int TakeItemStart();
  void ReadQuoted(std::string& raw);
  void ReadPlainText(std::string& raw);
  void ReadPlainNumber(int byte, std::string& raw);
  /// After an item: skips spaces, then consumes a comma or a line end.
  void FinishItem();
  /// After a CR: consumes a LF that follows it.
  void FinishCr();

  std::unique_ptr<File> file_;
  std::array<char, 512> buffer_{};
  std::size_t count_ = 0;
  std::size_t position_ = 0;
  bool end_mark_ = false;
  /// Where a line or item is put together when it is not whole in the
  /// buffer; kept between reads so that it is allocated once.
  std::string scratch_;
};

}  // namespace brindle4
