#include "textio/output_channel.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace brindle4 {

namespace {
constexpr char kSub = 0x1A;
}  // namespace

TextOutputChannel::TextOutputChannel(std::unique_ptr<File> file)
    : file_(std::move(file)),
      kind_(file_->kind()),
      truncate_pending_(kind_ == FileKind::kDisk),
      capacity_(kind_ == FileKind::kCharacterDevice ? 1 : kDiskBuffer) {}

void TextOutputChannel::Put(char byte) {
  // A device is never handed an end-of-file mark.
  if (kind_ == FileKind::kCharacterDevice && byte == kSub) return;
  if (count_ == capacity_) MakeRoom();
  buffer_[count_++] = byte;
}

void TextOutputChannel::PutAll(std::string_view bytes) {
  if (kind_ == FileKind::kCharacterDevice) {
    for (const char byte : bytes) Put(byte);
    return;
  }
  // As putting each byte: a full buffer is flushed when another byte comes.
  while (!bytes.empty()) {
    if (count_ == capacity_) MakeRoom();
    const std::size_t part = std::min(capacity_ - count_, bytes.size());
    std::memcpy(buffer_.data() + count_, bytes.data(), part);
    count_ += part;
    bytes.remove_prefix(part);
  }
}

void TextOutputChannel::WriteLine(std::string_view bytes) {
  // With 500 bytes held, a 10-byte line just fits (12 <= 12), while an 11-byte line goes through
  // PutAll.
  if (kind_ != FileKind::kCharacterDevice && bytes.size() + 2 <= capacity_ - count_) {
    // The usual line fits in the buffer as it is.
    if (!bytes.empty()) std::memcpy(buffer_.data() + count_, bytes.data(), bytes.size());
    count_ += bytes.size();
    buffer_[count_++] = '\r';
    buffer_[count_++] = '\n';
    return;
  }
  PutAll(bytes);
  PutAll("\r\n");
  if (kind_ == FileKind::kCharacterDevice) Flush();
}

void TextOutputChannel::Flush() {
  // Held here while it is written, the file is dropped, and so closed, when
  // the cut or the write fails; it is the channel's again only after both.
  std::unique_ptr<File> file = std::move(file_);
  WriteHeld(*file);
  file_ = std::move(file);
}

void TextOutputChannel::WriteHeld(File& file) {
  if (truncate_pending_) {
    truncate_pending_ = false;
    touched_ = true;
    file.Truncate();
  }
  if (count_ == 0) return;
  const std::size_t held = count_;
  count_ = 0;
  Hand(file, {buffer_.data(), held});
}

void TextOutputChannel::Hand(File& file, std::span<const char> bytes) {
  if (left_) return;  // nothing after a gap
  touched_ = true;
  const Transfer written = file.Write(bytes);
  // The run is ending and the other party takes no more: what it has is
  // left as it is.
  if (written.cut_short)
    left_ = true;
  else if (written.count < bytes.size())
    throw Failure(failure::kDiskFull);
}

void TextOutputChannel::MakeRoom() {
  if (kind_ != FileKind::kStream) {
    Flush();
    return;
  }
  // A stream takes whole lines where the buffer holds one, so that a run
  // ended while it waits for its reader leaves it on a line end.
  const std::size_t end = std::string_view(buffer_.data(), count_).rfind('\n');
  if (end == std::string_view::npos) {
    Flush();
    return;
  }
  // The lines leave the buffer before they are handed over, as a flush's
  // do, and the file is held here as a flush holds it.
  const std::size_t whole = end + 1;
  std::array<char, kDiskBuffer> lines;
  std::memcpy(lines.data(), buffer_.data(), whole);
  count_ -= whole;
  std::memmove(buffer_.data(), buffer_.data() + whole, count_);
  std::unique_ptr<File> file = std::move(file_);
  Hand(*file, {lines.data(), whole});
  file_ = std::move(file);
}

void TextOutputChannel::Close() {
  Flush();
  file_->Close();
}

}  // namespace brindle4
