// The files of the Win32 platform.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32_platform.h"
#include "platform/win32_system.h"
#include "platform/win32_waits.h"

namespace brindle4 {

using win32::Fail;
using win32::Operation;
using win32::PathFor;
using win32::Widened;

namespace {

/// The name as the system reads it: the drive, the root, the components
/// joined by backslashes, in the OEM code page like the names of the old
/// system.
std::wstring GivenPath(const FileName& name) {
  std::string path;
  if (name.drive != 0) path += {name.drive, ':'};
  if (name.from_root) path += '\\';
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    if (i > 0) path += '\\';
    path += name.parts[i];
  }
  return Widened(path, CP_OEMCP);
}

/// Raises 68 for a drive letter that names no drive.
void CheckDrive(char drive) {
  if (drive == 0) return;
  const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
  if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) throw Failure(failure::kDeviceUnavailable);
}

FileKind KindOf(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return FileKind::kDisk;
    case FILE_TYPE_PIPE:
      return FileKind::kStream;
    default:  // FILE_TYPE_CHAR, and what the system cannot tell
      return FileKind::kCharacterDevice;
  }
}

/// The volume serial number and file index of `handle`, if the system
/// gives them.
bool IdentityOf(HANDLE handle, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

/// What a read or write of a file of `kind` is, for its failures: a
/// character device has its own; a pipe's are those of a file.
Operation TransferOf(FileKind kind) {
  return kind == FileKind::kCharacterDevice ? Operation::kDeviceTransfer : Operation::kTransfer;
}

/// The largest count handed to one ReadFile.
constexpr std::size_t kMostPerCall = 1u << 30;

/// A file open on a handle of its own. A disk file keeps its identity in
/// the platform's list of open disk files while it is open.
class Win32File final : public File {
 public:
  Win32File(HANDLE handle, FileId id, FileKind kind, std::vector<FileId>& open_disk_files)
      : File(id, kind),
        handle_(handle),
        party_(win32::PartyOf(handle)),
        open_disk_files_(open_disk_files) {
    if (kind == FileKind::kDisk) open_disk_files_.push_back(id);
  }
  ~Win32File() override {
    if (handle_ != nullptr) {
      Forget();
      CloseHandle(handle_);
    }
  }

  Transfer Read(std::span<char> into) override {
    CheckOpen();
    DWORD count = 0;
    const auto want = static_cast<DWORD>(std::min(into.size(), kMostPerCall));
    BOOL read = FALSE;
    DWORD error = 0;
    const bool cut = win32::CutShort(party_, [&] {
      read = ReadFile(handle_, into.data(), want, &count, nullptr);
      if (!read) error = GetLastError();
    });
    // Cancelled (ERROR_OPERATION_ABORTED), or the console's read that a
    // Ctrl+C ends with nothing: the run looks at the break first.
    if (cut && count == 0) return {0, true};
    if (read) return {count, false};
    // A pipe whose writer is gone has come to its end.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, false};
    Fail(error, TransferOf(kind()));
  }

  Transfer Write(std::span<const char> bytes) override {
    CheckOpen();
    unsigned long error = 0;
    const Transfer done =
        win32::WriteAll(handle_, std::string_view(bytes.data(), bytes.size()), party_, error);
    // The medium full, a write taking nothing included: a short count.
    const bool full = error == 0 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
    if (done.count < bytes.size() && !full) Fail(error, TransferOf(kind()));
    return done;
  }

  void Truncate() override {
    CheckOpen();
    if (kind() != FileKind::kDisk) return;
    // The system cuts a file where its position stands: the position goes to
    // the start for the cut, and back to where it was after it.
    const LARGE_INTEGER none{};
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(handle_, none, &position, FILE_CURRENT) ||
        !SetFilePointerEx(handle_, none, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_) ||
        !SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) {
      Fail(GetLastError(), Operation::kTransfer);
    }
  }

  void Close() override {
    CheckOpen();
    Forget();
    const HANDLE handle = std::exchange(handle_, nullptr);  // gone even when the close fails
    if (!CloseHandle(handle)) Fail(GetLastError(), TransferOf(kind()));
  }

 private:
  /// Raises 75 for a file already closed, as the system answers a handle
  /// not open.
  void CheckOpen() const {
    if (handle_ == nullptr) throw Failure(failure::kPathFileAccessError);
  }
  /// Takes the file out of the list of open disk files.
  void Forget() {
    if (kind() != FileKind::kDisk) return;
    const auto it = std::find(open_disk_files_.begin(), open_disk_files_.end(), id());
    if (it != open_disk_files_.end()) open_disk_files_.erase(it);
  }

  HANDLE handle_;       ///< nullptr once closed
  win32::Party party_;  ///< whom a read or a write waits for
  std::vector<FileId>& open_disk_files_;
};

}  // namespace

std::unique_ptr<File> Win32Platform::Adopt(Native handle) {
  const FileKind kind = KindOf(handle);
  FileId id;
  if (kind == FileKind::kDisk && !IdentityOf(handle, id)) {
    // A file system that tells no identity: one that equals no other file.
    id = {std::numeric_limits<std::uint64_t>::max(), ++unknown_identities_};
  }
  return std::make_unique<Win32File>(handle, id, kind, open_disk_files_);
}

namespace {

/// The identity of the file at `path`, if the system tells it.
std::optional<FileId> IdentityAt(const std::wstring& path) {
  // Asking for the attributes alone is never refused for sharing.
  const HANDLE probe = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return std::nullopt;
  FileId id;
  const bool known = IdentityOf(probe, id);
  CloseHandle(probe);
  if (!known) return std::nullopt;
  return id;
}

/// The handle of standard output or standard error.
HANDLE StandardHandle(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

std::optional<FileId> Win32Platform::DiskFileOf(StandardStream stream) {
  const HANDLE handle = StandardHandle(stream);
  FileId id;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      GetFileType(handle) != FILE_TYPE_DISK || !IdentityOf(handle, id)) {
    return std::nullopt;
  }
  return id;
}

std::unique_ptr<File> Win32Platform::WrittenElsewhere(const std::wstring& path) {
  const std::optional<FileId> id = IdentityAt(path);
  if (!id) return nullptr;
  if (std::find(open_disk_files_.begin(), open_disk_files_.end(), *id) != open_disk_files_.end()) {
    throw Failure(failure::kFileAlreadyOpen);
  }
  for (const StandardStream stream : {StandardStream::kOutput, StandardStream::kError}) {
    if (DiskFileOf(stream) != id) continue;
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), StandardHandle(stream), GetCurrentProcess(), &copy, 0,
                        FALSE, DUPLICATE_SAME_ACCESS)) {
      return Adopt(copy);
    }
  }
  return nullptr;
}

std::unique_ptr<File> Win32Platform::OpenToRead(const FileName& name) {
  CheckDrive(name.drive);
  const std::wstring path = PathFor(GivenPath(name));
  // Sharing writing too, so that a file this program writes can still be
  // opened to read, and found to be the same file.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(GetLastError(), Operation::kOpenToRead);
  return Adopt(handle);
}

std::unique_ptr<File> Win32Platform::OpenToWrite(const FileName& name) {
  CheckDrive(name.drive);
  const std::wstring path = PathFor(GivenPath(name));
  // Sharing reading only: the lock that keeps a second writer out.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Refused because this program writes the file already: that is the
    // file being open, not a lock of someone else's.
    if (error == ERROR_SHARING_VIOLATION) {
      if (std::unique_ptr<File> file = WrittenElsewhere(path)) return file;
    }
    Fail(error, Operation::kOpenToWrite);
  }
  return Adopt(handle);
}

}  // namespace brindle4
