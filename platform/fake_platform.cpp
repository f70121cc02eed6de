/*
 * Keeps a platform for tests in memory, with files as entries of a shared map and keys and printer
 * output as plain containers. File operations pass through Record, which numbers the call by its
 * place in `calls` and may throw or ask for it to be cut short before any bytes move. The two
 * opens then check drive, parent directory and name in that order, settle on one stored path and
 * hand out a FakeFile that works directly on the map. A FakeFile holds a reference to its
 * FakePlatform, so the platform must outlive the files it opened.
 */
#include "platform/fake_platform.h"

#include <algorithm>
#include <utility>

#include "platform/name_case.h"

namespace brindle4 {

namespace {

// The drive is left out, so a name on C: and one without a drive give the same path. Parts {"sub",
// "x.txt"} give "sub/x.txt", or "/sub/x.txt" from the root.
std::string Joined(const FileName& name) {
  std::string path = name.from_root ? "/" : "";
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    if (i > 0) path += '/';
    path += name.parts[i];
  }
  return path;
}

// Both "x.txt" and "/x.txt" give an empty parent, which DirectoryExists takes as present.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

std::string FakePlatform::Stdout() const {
  std::string all;
  for (const std::string& write : stdout_writes) all += write;
  return all;
}

// The call is logged before any check, so refused and interrupted calls take a number too. An
// interruption wins over a failure set for the same number, and failures by number win over those
// by text.
bool FakePlatform::Record(const std::string& call, const std::string& path,
                          const std::string& size) {
  const std::string on_path = call + " " + path;
  calls.push_back(size.empty() ? on_path : on_path + " " + size);
  if (interrupt_at_.count(calls.size()) != 0) return true;
  const auto at = fail_at_.find(calls.size());
  if (at != fail_at_.end()) throw Failure(at->second);
  if (fail_from_ && calls.size() >= fail_from_->first) throw Failure(fail_from_->second);
  // The text with the size is tried before the one without: "Write load.txt 512", then "Write
  // load.txt".
  for (const std::string& key : {calls.back(), on_path}) {
    const auto on = fail_on_.find(key);
    if (on != fail_on_.end()) {
      // The number is copied out first because erasing invalidates the iterator. The erase makes
      // the failure fire once, so a repeated call goes through.
      const int failure = on->second;
      fail_on_.erase(on);
      throw Failure(failure);
    }
  }
  return false;
}

// An exact spelling wins over a match that ignores case, and files are searched before links. A
// link is followed one step: its target is returned as it stands, even if no file is there yet.
std::optional<std::string> FakePlatform::Match(const FileName& name) const {
  const std::string wanted = Joined(name);
  const auto follow = [&](const std::string& path) {
    const auto link = links.find(path);
    return link == links.end() ? path : link->second;
  };
  if (files.count(wanted) != 0 || links.count(wanted) != 0) return follow(wanted);
  const std::string upper = UpperCaseName(wanted);
  for (const auto& [path, bytes] : files) {  // in bytewise order: the smallest match wins
    if (UpperCaseName(path) == upper) return path;
  }
  for (const auto& [path, target] : links) {
    if (UpperCaseName(path) == upper) return target;
  }
  return std::nullopt;
}

// A file vouches for its immediate parent alone: "a/b/c.txt" makes "a/b" exist, while "a" must be
// listed or directly hold a file of its own.
bool FakePlatform::DirectoryExists(const std::string& path) const {
  if (path.empty() || path == "/") return true;
  const std::string upper = UpperCaseName(path);
  for (const std::string& directory : directories) {
    if (UpperCaseName(directory) == upper) return true;
  }
  return std::any_of(files.begin(), files.end(),
                     [&](const auto& file) { return UpperCaseName(Parent(file.first)) == upper; });
}

/// A file of the fake platform: a path into its `files`, a position, and
/// whether it was opened for writing.
class FakeFile final : public File {
 public:
  FakeFile(FakePlatform& platform, std::string path, FileId id, FileKind kind, std::size_t position,
           bool writing)
      : File(id, kind),
        platform_(platform),
        path_(std::move(path)),
        position_(position),
        writing_(writing) {
    ++platform_.open_files_;
  }

  // Dropping goes through Close so that it is recorded and the open count falls. The catch is
  // needed because an exception leaving a destructor ends the process.
  ~FakeFile() override {
    if (!open_) return;
    try {
      Close();
    } catch (const Failure&) {
      // Dropped: nobody is left to hear of the refusal.
    }
  }

  Transfer Read(std::span<char> into) override {
    CheckAccess(false);
    if (platform_.Record("Read", path_)) return {0, true};
    const std::string& bytes = platform_.files[path_];
    // The position can lie past the end once another handle has cut the file. The inner min then
    // makes the difference 0 instead of letting the unsigned subtraction wrap.
    const std::size_t count =
        std::min(into.size(), bytes.size() - std::min(position_, bytes.size()));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position_), count, into.begin());
    position_ += count;
    return {count, false};
  }

  Transfer Write(std::span<const char> bytes) override {
    CheckAccess(true);
    if (platform_.Record("Write", path_, std::to_string(bytes.size()))) return {0, true};
    // Record has just added this write, so the size of `calls` is its own number. If both
    // short-write settings apply, the smaller limit holds.
    const std::size_t call = platform_.calls.size();
    std::size_t count = bytes.size();
    const auto short_write = platform_.short_at_.find(call);
    if (short_write != platform_.short_at_.end()) count = std::min(count, short_write->second);
    if (platform_.short_from_ && call >= platform_.short_from_->first) {
      count = std::min(count, platform_.short_from_->second);
    }
    std::string& contents = platform_.files[path_];
    // The contents grow but never shrink here, and resize fills a gap with zero bytes: position 5
    // in an empty file and 4 bytes written give 9 bytes, the first 5 zero.
    if (contents.size() < position_ + count) contents.resize(position_ + count);
    std::copy_n(bytes.begin(), count, contents.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += count;
    return {count, false};
  }

  void Truncate() override {
    CheckAccess(true);
    platform_.Record("Truncate", path_);
    platform_.files[path_].clear();  // the position stays, as with the system's cut
  }

  void Close() override {
    CheckOpen();
    open_ = false;  // closed even when the close fails
    --platform_.open_files_;
    platform_.Record("Close", path_);
  }

 private:
  /// A closed file takes no calls, as a closed handle takes none.
  void CheckOpen() const {
    if (!open_) throw Failure(failure::kPathFileAccessError);
  }

  /// An open file reads only when opened for reading, and writes and is
  /// cut only when opened for writing, as a handle's access allows.
  void CheckAccess(bool for_writing) const {
    CheckOpen();
    if (for_writing != writing_) throw Failure(failure::kPathFileAccessError);
  }

  FakePlatform& platform_;
  std::string path_;
  std::size_t position_;
  bool writing_;
  bool open_ = true;
};

// emplace adds nothing for a known path, so its first index stays; new paths get 1, 2, 3 and so
// on. The lookup is by exact spelling, so callers resolve case and links beforehand.
FileId FakePlatform::IdOf(const std::string& path) {
  const auto [id, added] = ids_.emplace(path, ids_.size() + 1);
  return FileId{1, id->second};
}

std::optional<FileId> FakePlatform::DiskFileOf(StandardStream stream) {
  const std::string& path = stream == StandardStream::kOutput ? stdout_file : stderr_file;
  if (path.empty()) return std::nullopt;
  return IdOf(links.count(path) != 0 ? links.at(path) : path);
}

// Expects a path already resolved by Match, or a new one. The identity and position are worked out
// before the path is moved into the file.
std::unique_ptr<File> FakePlatform::Open(std::string path, bool writing) {
  const FileId id = IdOf(path);
  const FileKind kind = devices.count(path) != 0   ? FileKind::kCharacterDevice
                        : streams.count(path) != 0 ? FileKind::kStream
                                                   : FileKind::kDisk;
  // A stream takes what is written after what it already carries.
  const std::size_t position = kind == FileKind::kStream ? files[path].size() : 0;
  return std::make_unique<FakeFile>(*this, std::move(path), id, kind, position, writing);
}

std::unique_ptr<File> FakePlatform::OpenToRead(const FileName& name) {
  if (Record("OpenToRead", Joined(name))) return nullptr;
  // The drive rule of the real platforms: none or C: is the current drive.
  if (name.drive != 0 && name.drive != 'C') throw Failure(failure::kDeviceUnavailable);
  // The parent is checked before the file, so that a missing directory raises 76 and not the 53 of
  // a missing file.
  if (!DirectoryExists(Parent(Joined(name)))) throw Failure(failure::kPathNotFound);
  if (DirectoryExists(Joined(name))) throw Failure(failure::kPathFileAccessError);
  const std::optional<std::string> path = Match(name);
  if (!path) throw Failure(failure::kFileNotFound);
  return Open(*path, false);
}

std::unique_ptr<File> FakePlatform::OpenToWrite(const FileName& name) {
  if (Record("OpenToWrite", Joined(name))) return nullptr;
  if (name.drive != 0 && name.drive != 'C') throw Failure(failure::kDeviceUnavailable);
  if (!DirectoryExists(Parent(Joined(name)))) throw Failure(failure::kPathNotFound);
  if (DirectoryExists(Joined(name))) throw Failure(failure::kPathFileAccessError);
  // An existing file keeps its stored spelling: opening "KEEP.TXT" reaches "keep.txt". A missing
  // one is created under the name as given.
  const std::string path = Match(name).value_or(Joined(name));
  files[path];  // created when missing, contents kept otherwise
  return Open(path, true);
}

// Keys are appended after what the caller already holds, the pending ones before those scheduled
// for this call. The first end signal stays; later ones do not replace it.
void FakePlatform::TakeKeys(std::vector<Key>& keys) {
  ++takes;
  keys.insert(keys.end(), pending_keys.begin(), pending_keys.end());
  pending_keys.clear();
  const auto at = keys_at_take.find(takes);
  if (at != keys_at_take.end()) keys.insert(keys.end(), at->second.begin(), at->second.end());
  const auto end = end_signal_at_take.find(takes);
  if (end != end_signal_at_take.end() && end_signal_ == 0) end_signal_ = end->second;
}

// The signal is set before the keys are looked up, so a call that brings a signal and no keys
// still returns true. False means that neither has come.
bool FakePlatform::AwaitKeys(std::vector<Key>& keys) {
  ++awaits;
  const auto end = end_signal_at_await.find(awaits);
  if (end != end_signal_at_await.end() && end_signal_ == 0) end_signal_ = end->second;
  const auto at = keys_at_await.find(awaits);
  if (at == keys_at_await.end()) return end_signal_ != 0;
  keys.insert(keys.end(), at->second.begin(), at->second.end());
  return true;
}

std::size_t FakePlatform::WritePrinter(std::string_view bytes) {
  // Counted before the failure check, so a refused write has a number too. With
  // `printer_failure_from` at 3, two writes pass and the third throws.
  echoed_after.push_back(stdout_writes.size());
  if (printer_failure != 0 && echoed_after.size() >= printer_failure_from) {
    throw Failure(printer_failure);
  }
  printer += bytes;
  return bytes.size();
}

}  // namespace brindle4
