#include "textio/keys.h"

#include <span>
#include <utility>

namespace brindle4 {

namespace {

/// What a key asks for at a check.
enum class Request { kNone, kBreak, kPause, kPrinterEcho };

Request RequestOf(Key key) {
  switch (key) {
    case Key::kCtrlC:
    case Key::kCtrlBreak:
      return Request::kBreak;
    case Key::kCtrlS:
    case Key::kPause:
      return Request::kPause;
    case Key::kCtrlP:
      return Request::kPrinterEcho;
    default:  // every other key is discarded
      return Request::kNone;
  }
}

/// Whether `key` ends a pause: any key but Insert, a modifier or lock key
/// alone and the pause keys.
bool EndsPause(Key key) {
  return key != Key::kInsert && key != Key::kShiftAlone && RequestOf(key) != Request::kPause;
}

/// How long the key wait lets keys still being typed come in, to discard
/// them, before it waits.
constexpr int kKeyWaitPauseMs = 200;

/// A file whose reads make the block read's key check.
class KeyCheckedFile final : public File {
 public:
  KeyCheckedFile(std::unique_ptr<File> file, KeyCheck& keys)
      : File(file->id(), file->kind()), file_(std::move(file)), keys_(keys) {}

  std::size_t Read(std::span<char> into) override {
    for (;;) {
      keys_.BlockCheck();
      try {
        return file_->Read(into);
      } catch (const ReadInterrupted&) {
        // A key or a signal came while the read waited: looked at, then
        // the read is made again.
      }
    }
  }
  std::size_t Write(std::span<const char> bytes) override { return file_->Write(bytes); }
  void Truncate() override { file_->Truncate(); }
  void Close() override { file_->Close(); }

 private:
  std::unique_ptr<File> file_;
  KeyCheck& keys_;
};

}  // namespace

void KeyCheck::Look() {
  if (!watching_) {
    keyboard_.StartKeyWatch();
    watching_ = true;
  }
  keyboard_.TakeKeys(keys_);
  if (const int signal = keyboard_.EndSignal(); signal != 0) throw EndRequest{signal};
}

void KeyCheck::StatementCheck() {
  Look();
  if (keys_.empty()) return;
  bool break_key = false;
  bool pause = false;
  bool printer_echo = false;
  std::size_t taken = 0;
  while (taken < keys_.size() && !pause) {
    switch (RequestOf(keys_[taken++])) {
      case Request::kBreak:
        break_key = true;
        break;
      case Request::kPause:
        pause = true;  // the keys behind it are the pause's
        break;
      case Request::kPrinterEcho:
        printer_echo = true;
        break;
      case Request::kNone:
        break;
    }
  }
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(taken));
  if (printer_echo) console_.TogglePrinterEcho();
  if (break_key) Break();
  if (pause) Pause();
}

void KeyCheck::BlockCheck() {
  Look();
  for (const Key key : keys_) {
    const Request request = RequestOf(key);
    if (request == Request::kPause) return;  // what follows is the pause's
    if (request == Request::kBreak) Break();
  }
}

void KeyCheck::Discard() {
  keys_.clear();
  keyboard_.DiscardKeys();
}

void KeyCheck::Break() {
  Discard();
  throw BreakRequest{};
}

void KeyCheck::Pause() {
  for (;;) {
    while (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.erase(keys_.begin());
      if (EndsPause(key)) return;
    }
    if (const int signal = keyboard_.EndSignal(); signal != 0) throw EndRequest{signal};
    if (!keyboard_.AwaitKeys(keys_)) return;  // no key can come: nothing holds the run
  }
}

void KeyCheck::KeyWait() {
  if (console_.redirected() || !console_.input_is_terminal()) return;
  console_.WriteLineEnd();
  console_.WriteUnfitted("Hit any key to return to system");
  if (!watching_) {
    keyboard_.StartKeyWatch();
    watching_ = true;
  }
  keyboard_.Linger(kKeyWaitPauseMs);
  Discard();
  bool pressed = false;
  while (!pressed && keyboard_.EndSignal() == 0 && keyboard_.AwaitKeys(keys_)) {
    for (const Key key : keys_) pressed = pressed || key != Key::kShiftAlone;
    keys_.clear();  // the key, with whatever came along with it
  }
  console_.WriteLineEnd();
}

void KeyCheck::Stop() {
  if (!watching_) return;
  watching_ = false;
  keyboard_.StopKeyWatch();
}

std::unique_ptr<File> KeyCheckedFiles::OpenToRead(const FileName& name) {
  return std::make_unique<KeyCheckedFile>(files_.OpenToRead(name), keys_);
}

}  // namespace brindle4
