#include "textio/keys.h"

#include <algorithm>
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

/// A file whose reads make the block read's key check, and whose reads and
/// writes go on after a wait cut short.
class KeyCheckedFile final : public File {
 public:
  KeyCheckedFile(std::unique_ptr<File> file, KeyCheck& keys)
      : File(file->id(), file->kind()), file_(std::move(file)), keys_(keys) {}

  Transfer Read(std::span<char> into) override {
    for (;;) {
      keys_.BlockCheck();
      const Transfer read = file_->Read(into);
      // A key or a signal came while the read waited: looked at by the
      // check, then the read is made again.
      if (!read.cut_short || read.count > 0) return {read.count, false};
    }
  }
  Transfer Write(std::span<const char> bytes) override {
    Transfer done;
    for (;;) {
      const Transfer part = file_->Write(bytes.subspan(done.count));
      done.count += part.count;
      if (!part.cut_short) return done;
      if (!keys_.GoOnAfterCut()) {
        done.cut_short = true;  // the run is ending: the rest is left
        return done;
      }
    }
  }
  void Truncate() override { file_->Truncate(); }
  void Close() override { file_->Close(); }

 private:
  std::unique_ptr<File> file_;
  KeyCheck& keys_;
};

/// Opens with `open` until the open is not cut short, checking the keys
/// after each cut.
template <typename Open>
std::unique_ptr<File> OpenChecked(KeyCheck& keys, Open open) {
  for (;;) {
    if (std::unique_ptr<File> file = open())
      return std::make_unique<KeyCheckedFile>(std::move(file), keys);
    // Opens are made only while the run goes on, never while it ends; a
    // wait that gives way then finds the file missing.
    if (!keys.GoOnAfterCut()) throw Failure(failure::kFileNotFound);
  }
}

}  // namespace

void KeyCheck::Look() {
  if (!watching_) {
    keyboard_.StartKeyWatch();
    watching_ = true;
  }
  keyboard_.TakeKeys(keys_);
  if (const int signal = keyboard_.EndSignal(); signal != 0) End(signal);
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
  EndWaits();
  throw BreakRequest{};
}

void KeyCheck::End(int signal) {
  EndWaits();
  throw EndRequest{signal};
}

void KeyCheck::EndWaits() {
  steps_over_ = true;
  waits_ended_ = true;
  keyboard_.EndWaits();
}

bool KeyCheck::GoOnAfterCut() {
  if (!steps_over_) {
    BlockCheck();
    return true;
  }
  if (waits_ended_) return false;
  // A report being written: a break or a request to end only lets it go.
  keyboard_.TakeKeys(keys_);
  const bool breaks = std::any_of(keys_.begin(), keys_.end(),
                                  [](Key key) { return RequestOf(key) == Request::kBreak; });
  if (!breaks && keyboard_.EndSignal() == 0) return true;
  EndWaits();
  return false;
}

void KeyCheck::Pause() {
  for (;;) {
    while (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.erase(keys_.begin());
      if (EndsPause(key)) return;
    }
    if (const int signal = keyboard_.EndSignal(); signal != 0) End(signal);
    if (!keyboard_.AwaitKeys(keys_)) return;  // no key can come: nothing holds the run
  }
}

void KeyCheck::KeyWait() {
  if (console_.redirected() || !console_.input_is_terminal()) return;
  // A signal that asked the program to end while the run was ending ends it
  // now, without the wait: not even its prompt waits for a terminal that
  // takes no output.
  if (keyboard_.EndSignal() != 0) return;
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
  return OpenChecked(keys_, [&] { return files_.OpenToRead(name); });
}

std::unique_ptr<File> KeyCheckedFiles::OpenToWrite(const FileName& name) {
  return OpenChecked(keys_, [&] { return files_.OpenToWrite(name); });
}

}  // namespace brindle4
