#include "textio/output_channel.h"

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
    file_->Truncate();
  }
  if (count_ == 0) return;
  const std::size_t held = count_;
  count_ = 0;
  touched_ = true;
  if (file_->Write({buffer_.data(), held}) < held) throw Failure(failure::kDiskFull);
}

void TextOutputChannel::Close() {
  Flush();
  file_->Close();
}

}  // namespace brindle4
