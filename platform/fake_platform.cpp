#include "platform/fake_platform.h"

#include <algorithm>

namespace brindle4 {

namespace {

std::string Joined(const FileName& name) {
  std::string path = name.from_root ? "/" : "";
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    if (i > 0) path += '/';
    path += name.parts[i];
  }
  return path;
}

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

void FakePlatform::Record(const std::string& call, const std::string& path,
                          const std::string& size) {
  const std::string on_path = call + " " + path;
  calls.push_back(size.empty() ? on_path : on_path + " " + size);
  const auto at = fail_at_.find(calls.size());
  if (at != fail_at_.end()) throw Failure(at->second);
  if (fail_from_ && calls.size() >= fail_from_->first) throw Failure(fail_from_->second);
  for (const std::string& key : {calls.back(), on_path}) {
    const auto on = fail_on_.find(key);
    if (on != fail_on_.end()) {
      const int failure = on->second;
      fail_on_.erase(on);
      throw Failure(failure);
    }
  }
}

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

bool FakePlatform::DirectoryExists(const std::string& path) const {
  if (path.empty() || path == "/") return true;
  const std::string upper = UpperCaseName(path);
  for (const std::string& directory : directories) {
    if (UpperCaseName(directory) == upper) return true;
  }
  return std::any_of(files.begin(), files.end(),
                     [&](const auto& file) { return UpperCaseName(Parent(file.first)) == upper; });
}

OpenFile FakePlatform::Open(std::string path) {
  const FileHandle file = next_handle_++;
  const auto [id, added] = ids_.emplace(path, ids_.size() + 1);
  const FileKind kind = devices.count(path) != 0   ? FileKind::kCharacterDevice
                        : streams.count(path) != 0 ? FileKind::kStream
                                                   : FileKind::kDisk;
  // A stream takes what is written after what it already carries.
  const std::size_t position = kind == FileKind::kStream ? files[path].size() : 0;
  open_[file] = FileState{std::move(path), position};
  return OpenFile{file, FileId{1, id->second}, kind};
}

OpenFile FakePlatform::OpenToRead(const FileName& name) {
  Record("OpenToRead", Joined(name));
  // The drive rule of the real platforms: none or C: is the current drive.
  if (name.drive != 0 && name.drive != 'C') throw Failure(failure::kDeviceUnavailable);
  if (!DirectoryExists(Parent(Joined(name)))) throw Failure(failure::kPathNotFound);
  const std::optional<std::string> path = Match(name);
  if (!path) throw Failure(failure::kFileNotFound);
  return Open(*path);
}

OpenFile FakePlatform::OpenToWrite(const FileName& name) {
  Record("OpenToWrite", Joined(name));
  if (name.drive != 0 && name.drive != 'C') throw Failure(failure::kDeviceUnavailable);
  if (!DirectoryExists(Parent(Joined(name)))) throw Failure(failure::kPathNotFound);
  const std::string path = Match(name).value_or(Joined(name));
  files[path];  // created when missing, contents kept otherwise
  return Open(path);
}

FakePlatform::FileState& FakePlatform::Handle(FileHandle file) { return open_.at(file); }

std::size_t FakePlatform::Read(FileHandle file, std::span<char> into) {
  FileState& open = Handle(file);
  Record("Read", open.path);
  const std::string& bytes = files[open.path];
  const std::size_t count =
      std::min(into.size(), bytes.size() - std::min(open.position, bytes.size()));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(open.position), count, into.begin());
  open.position += count;
  return count;
}

std::size_t FakePlatform::Write(FileHandle file, std::span<const char> bytes) {
  FileState& open = Handle(file);
  Record("Write", open.path, std::to_string(bytes.size()));
  std::size_t count = bytes.size();
  const auto short_write = short_at_.find(calls.size());
  if (short_write != short_at_.end()) count = std::min(count, short_write->second);
  if (short_from_ && calls.size() >= short_from_->first)
    count = std::min(count, short_from_->second);
  std::string& contents = files[open.path];
  if (contents.size() < open.position + count) contents.resize(open.position + count);
  std::copy_n(bytes.begin(), count, contents.begin() + static_cast<std::ptrdiff_t>(open.position));
  open.position += count;
  return count;
}

void FakePlatform::Truncate(FileHandle file) {
  FileState& open = Handle(file);
  Record("Truncate", open.path);
  files[open.path].clear();
}

void FakePlatform::Close(FileHandle file) {
  const std::string path = Handle(file).path;
  open_.erase(file);  // the handle is gone even when the close fails
  Record("Close", path);
}

KeyRequests FakePlatform::TakeKeyRequests() {
  ++takes;
  const auto at = keys_at_take.find(takes);
  if (at != keys_at_take.end()) return at->second;
  return std::exchange(pending_keys, {});
}

void FakePlatform::WritePrinter(std::string_view bytes) {
  if (printer_failure != 0) throw Failure(printer_failure);
  printer += bytes;
}

}  // namespace brindle4
