#include "textio/output_channel.h"

namespace brindle4 {

namespace {
constexpr char kSub = 0x1A;
}  // namespace

TextOutputChannel::TextOutputChannel(Platform& platform, const OpenFile& file)
    : platform_(platform),
      file_(file.handle),
      id_(file.id),
      is_device_(file.kind == FileKind::kCharacterDevice),
      truncate_pending_(!is_device_),
      capacity_(is_device_ ? 1 : kDiskBuffer) {}

void TextOutputChannel::Put(char byte) {
  if (is_device_ && byte == kSub) return;  // a device is never handed an end-of-file mark
  if (count_ == capacity_) Flush();
  buffer_[count_++] = byte;
}

void TextOutputChannel::WriteLine(std::string_view bytes) {
  for (char byte : bytes) Put(byte);
  Put('\r');
  Put('\n');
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
