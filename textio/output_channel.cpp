#include "textio/output_channel.h"

namespace brindle4 {

namespace {
constexpr char kSub = 0x1A;
}  // namespace

TextOutputChannel::TextOutputChannel(Platform& platform, const OpenFile& file)
    : platform_(platform),
      file_(file.handle),
      id_(file.id),
      kind_(file.kind),
      truncate_pending_(kind_ == FileKind::kDisk),
      capacity_(kind_ == FileKind::kCharacterDevice ? 1 : kDiskBuffer) {}

void TextOutputChannel::Put(char byte) {
  // A device is never handed an end-of-file mark.
  if (kind_ == FileKind::kCharacterDevice && byte == kSub) return;
  if (count_ == capacity_) Flush();
  buffer_[count_++] = byte;
}

void TextOutputChannel::WriteLine(std::string_view bytes) {
  for (char byte : bytes) Put(byte);
  Put('\r');
  Put('\n');
  if (kind_ == FileKind::kCharacterDevice) Flush();
}

void TextOutputChannel::Flush() {
  if (truncate_pending_) {
    truncate_pending_ = false;
    touched_ = true;
    platform_.Truncate(file_);
  }
  if (count_ == 0) return;
  const std::size_t held = count_;
  count_ = 0;
  touched_ = true;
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
