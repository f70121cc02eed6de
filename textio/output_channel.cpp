#include "textio/output_channel.h"

#include <algorithm>
#include <cstring>

namespace brindle4 {

namespace {
constexpr char kSub = 0x1A;
}  // namespace

TextOutputChannel::TextOutputChannel(Platform& platform, FileHandle file, std::string located)
    : platform_(platform),
      file_(file),
      located_(std::move(located)),
      is_device_(platform.IsCharacterDevice(file)),
      truncate_pending_(!is_device_),
      capacity_(is_device_ ? 1 : kDiskBuffer) {}

void TextOutputChannel::Put(char byte) {
  if (is_device_ && byte == kSub) return;  // a device is never handed an end-of-file mark
  if (count_ == capacity_) Flush();
  buffer_[count_++] = byte;
}

void TextOutputChannel::PutAll(std::string_view bytes) {
  if (is_device_) {
    for (const char byte : bytes) Put(byte);
    return;
  }
  // As putting each byte: a full buffer is flushed when another byte comes.
  while (!bytes.empty()) {
    if (count_ == capacity_) Flush();
    const std::size_t part = std::min(capacity_ - count_, bytes.size());
    std::memcpy(buffer_.data() + count_, bytes.data(), part);
    count_ += part;
    bytes.remove_prefix(part);
  }
}

void TextOutputChannel::WriteLine(std::string_view bytes) {
  if (!is_device_ && bytes.size() + 2 <= capacity_ - count_) {
    // The usual line fits in the buffer as it is.
    if (!bytes.empty()) std::memcpy(buffer_.data() + count_, bytes.data(), bytes.size());
    count_ += bytes.size();
    buffer_[count_++] = '\r';
    buffer_[count_++] = '\n';
    return;
  }
  PutAll(bytes);
  PutAll("\r\n");
  if (is_device_) Flush();
}

void TextOutputChannel::Flush() {
  if (truncate_pending_) {
    truncate_pending_ = false;
    platform_.Truncate(file_);
  }
  if (count_ == 0) return;
  const std::size_t held = count_;
  count_ = 0;
  if (platform_.Write(file_, {buffer_.data(), held}) < held) throw Failure(failure::kDiskFull);
}

void TextOutputChannel::Close() {
  Flush();
  open_ = false;
  platform_.Close(file_);
}

void TextOutputChannel::Abandon() {
  if (!open_) return;
  open_ = false;
  try {
    platform_.Close(file_);
  } catch (const Failure&) {
    // The channel is given up after a failure already raised; a second
    // refusal adds nothing to it.
  }
}

}  // namespace brindle4
