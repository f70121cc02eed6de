// The files of the POSIX platform: names resolved one component at a time
// from the current directory, matched without regard to letter case; the
// write lock; the files themselves.
//
// Linux is relied on in two places: directories on the way are held as
// O_PATH descriptors, which need no read access, and a close that reports
// EINTR has released its descriptor all the same, so it is not made again.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/name_case.h"
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

namespace brindle4 {

using posix::AwaitReady;
using posix::Fail;
using posix::FailWith;
using posix::MayWait;
using posix::Operation;
using posix::WaitWouldBeCut;
using posix::WriteAll;

namespace {

/// The drive rule: none or C: is the current drive; there is no other.
bool IsCurrentDrive(char drive) { return drive == 0 || drive == 'C'; }

/// A directory that a name is resolved in: the current directory, named by
/// AT_FDCWD so that no path of it is ever built, or a descriptor of its own.
class Directory {
 public:
  Directory() = default;
  explicit Directory(int fd) : fd_(fd) {}
  Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, AT_FDCWD)) {}
  Directory& operator=(Directory&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Directory() {
    if (fd_ != AT_FDCWD) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = AT_FDCWD;
};

/// The entry of `dir` that `part` denotes without regard to case: `part`
/// itself when the directory holds it, else the bytewise-smallest entry
/// equal to it after upper-casing; nullopt when there is none. A directory
/// that cannot be listed gives nullopt with errno set: then it cannot be
/// told whether the name exists in another case.
std::optional<std::string> MatchEntry(const Directory& dir, const std::string& part) {
  const int listing = openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::nullopt;
  DIR* stream = fdopendir(listing);
  if (stream == nullptr) {
    close(listing);
    return std::nullopt;
  }
  const std::string wanted = UpperCaseName(part);
  std::optional<std::string> best;
  while (const dirent* entry = readdir(stream)) {
    const std::string candidate = entry->d_name;
    if (candidate == part) {
      best = candidate;
      break;
    }
    if (candidate == "." || candidate == ".." || UpperCaseName(candidate) != wanted) continue;
    if (!best || candidate < *best) best = candidate;  // char_traits<char> compares as unsigned
  }
  closedir(stream);
  errno = ENOENT;
  return best;
}

/// Opens the entry `part` of `dir` with `flags`: the name as given, or
/// when there is none, the entry that matches it without regard to case.
/// Returns the descriptor, or -1 with errno set: ENOENT when no entry
/// matches, the listing's error when the directory cannot be listed (so
/// that a file is never created beside one it could not see). `tried`,
/// when given, receives the name that was opened last.
int OpenEntry(const Directory& dir, const std::string& part, int flags,
              std::string* tried = nullptr) {
  if (tried != nullptr) *tried = part;
  const int fd = openat(dir.fd(), part.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0 || errno != ENOENT) return fd;
  const std::optional<std::string> match = MatchEntry(dir, part);
  if (!match) return -1;
  if (*match == part) {
    errno = ENOENT;  // there, but gone or a dangling link
    return -1;
  }
  if (tried != nullptr) *tried = *match;
  return openat(dir.fd(), match->c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

/// Whether the entry `name` of `dir` leads to a FIFO.
bool IsFifo(const Directory& dir, const std::string& name) {
  struct stat st;
  return fstatat(dir.fd(), name.c_str(), &st, 0) == 0 && S_ISFIFO(st.st_mode);
}

/// Whether the entry `name` of `dir` is a symbolic link.
bool IsLink(const Directory& dir, const std::string& name) {
  struct stat st;
  return fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

/// Where a name leads: the directory that holds its last component, held
/// open, and that component ("." for a name that ends at a directory).
struct Entry {
  Directory directory;
  std::string name;
};

/// Walks the directories of `name` from the root or the current directory,
/// one component at a time, each opened relative to the one before. Raises
/// 68 for another drive, 76 when a directory on the way is missing or is
/// not a directory, and the failure of `op` for any other refusal.
Entry Walk(const FileName& name, Operation op) {
  if (!IsCurrentDrive(name.drive)) throw Failure(failure::kDeviceUnavailable);
  Directory directory;
  if (name.from_root) {
    directory = Directory(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd() < 0) Fail(errno, op);
  }
  for (std::size_t i = 0; i + 1 < name.parts.size(); ++i) {
    const int fd = OpenEntry(directory, name.parts[i], O_PATH | O_DIRECTORY);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) FailWith(failure::kPathNotFound, errno);
      Fail(errno, op);
    }
    directory = Directory(fd);
  }
  return Entry{std::move(directory), name.parts.empty() ? std::string(1, '.') : name.parts.back()};
}

/// Closes `fd` and raises the failure of `op` for system error `err`.
[[noreturn]] void CloseAndFail(int fd, int err, Operation op) {
  close(fd);
  Fail(err, op);
}

/// Makes the lock call `command` on `fd` through `call`, or the system's
/// fcntl when it is null.
int CallLock(PosixPlatform::LockCall call, int fd, int command, struct flock* lock) {
  return call != nullptr ? call(fd, command, lock) : fcntl(fd, command, lock);
}

/// A lock of `type` on the whole file.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // from the start (l_start 0), to the end (l_len 0)
  return lock;
}

/// Whether another process holds a write lock on part of the file.
bool WriteLockedByOther(int fd, PosixPlatform::LockCall call) {
  struct flock lock = WholeFile(F_RDLCK);
  if (CallLock(call, fd, F_GETLK, &lock) != 0) return false;  // no lock support: nothing to see
  return lock.l_type == F_WRLCK && lock.l_pid != getpid();
}

/// Takes the whole-file write lock; raises 70 when another process holds
/// a lock on the file.
void LockForWriting(int fd, PosixPlatform::LockCall call) {
  struct flock lock = WholeFile(F_WRLCK);
  if (CallLock(call, fd, F_SETLK, &lock) == 0) return;
  if (errno == EAGAIN || errno == EACCES) FailWith(failure::kPermissionDenied, errno);
  // Our choice: a file system without lock support (ENOLCK, EINVAL) still
  // lets the file be written, unlocked.
}

FileKind KindOf(const struct stat& st) {
  if (S_ISCHR(st.st_mode)) return FileKind::kCharacterDevice;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FileKind::kStream;
  return FileKind::kDisk;
}

/// A file open on a descriptor of its own.
class PosixFile final : public File {
 public:
  PosixFile(int fd, FileId id, FileKind kind, bool may_wait)
      : File(id, kind), fd_(fd), may_wait_(may_wait) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  Transfer Read(std::span<char> into) override {
    for (;;) {
      // A pipe, a FIFO or a device may wait for its input: a key or a
      // request to end cuts the wait short.
      if (kind() != FileKind::kDisk && !AwaitReady(fd_, POLLIN)) return {0, true};
      const ssize_t count = read(fd_, into.data(), into.size());
      if (count >= 0) return {static_cast<std::size_t>(count), false};
      // Interrupted, or taken by another reader after the wait: wait again.
      if (errno != EINTR && errno != EAGAIN) FailTransfer();
    }
  }

  Transfer Write(std::span<const char> bytes) override {
    const Transfer done = WriteAll(fd_, std::string_view(bytes.data(), bytes.size()), may_wait_);
    if (done.cut_short) return done;
    // The medium full, or the file at its size limit: a short count.
    const bool full = errno == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
    if (done.count < bytes.size() && !full) FailTransfer();
    return done;
  }

  void Truncate() override {
    while (ftruncate(fd_, 0) != 0) {
      if (errno != EINTR) Fail(errno, Operation::kTransfer);
    }
  }

  void Close() override {
    // On Linux the descriptor is released even when close reports EINTR.
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0 && errno != EINTR) Fail(errno, Operation::kTransfer);
  }

 private:
  /// Raises the failure of the read or write that the system has just
  /// refused.
  [[noreturn]] void FailTransfer() const {
    Fail(errno,
         kind() == FileKind::kCharacterDevice ? Operation::kDeviceTransfer : Operation::kTransfer);
  }

  int fd_;  ///< -1 once closed
  bool may_wait_;
};

/// The file just opened on `fd` with O_NONBLOCK, which it takes over, with its
/// identity and kind; closes it and raises the failure of `op` when the
/// system cannot tell them, or when it is a directory (Linux opens one for
/// reading; it is not a file to read). A disk file loses the O_NONBLOCK it
/// was opened with; anything else keeps it, as its waits are made in ppoll.
std::unique_ptr<PosixFile> Examine(int fd, Operation op) {
  struct stat st;
  if (fstat(fd, &st) != 0) CloseAndFail(fd, errno, op);
  if (S_ISDIR(st.st_mode)) CloseAndFail(fd, EISDIR, op);
  const FileKind kind = KindOf(st);
  if (kind == FileKind::kDisk) fcntl(fd, F_SETFL, 0);  // none of the status flags
  return std::make_unique<PosixFile>(
      fd, FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
      kind, MayWait(st));
}

/// Opens `name` in `dir` for writing when it is a FIFO that no reader has
/// open yet: waits for a reader in an open that a key or a signal of the
/// watch interrupts. Returns the descriptor, or -1 with errno set (EINTR
/// when the wait was cut short).
int OpenFifoForWriting(const Directory& dir, const std::string& name) {
  if (WaitWouldBeCut()) {
    errno = EINTR;
    return -1;
  }
  return openat(dir.fd(), name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

/// Opens `entry` for writing, creating it when it does not exist; returns
/// the descriptor or -1 with errno set. A symbolic link that leads to no
/// file yet is followed and its target created, as a shell's > does (and
/// as Windows does): the link says where the file is to be.
int OpenOrCreate(const Entry& entry) {
  // A file that appears or vanishes between the two opens is tried again,
  // a few times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string tried;
    int fd = OpenEntry(entry.directory, entry.name, O_WRONLY | O_NONBLOCK, &tried);
    if (fd < 0 && errno == ENXIO && IsFifo(entry.directory, tried)) {
      return OpenFifoForWriting(entry.directory, tried);
    }
    if (fd >= 0 || errno != ENOENT) return fd;
    if (IsLink(entry.directory, tried)) {
      return openat(entry.directory.fd(), tried.c_str(),
                    O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    }
    fd = openat(entry.directory.fd(), entry.name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::unique_ptr<File> PosixPlatform::OpenToRead(const FileName& name) {
  const Entry entry = Walk(name, Operation::kOpenToRead);
  // A FIFO opens at once, with no writer yet; the wait for one follows.
  const int fd = OpenEntry(entry.directory, entry.name, O_RDONLY | O_NONBLOCK);
  if (fd < 0 && errno == EINTR) return nullptr;
  if (fd < 0) Fail(errno, Operation::kOpenToRead);
  std::unique_ptr<PosixFile> file = Examine(fd, Operation::kOpenToRead);
  if (file->kind() == FileKind::kDisk && WriteLockedByOther(fd, lock_call_)) {
    throw Failure(failure::kPermissionDenied);
  }
  // A FIFO (the only stream a name opens) is open once its writer has
  // written or come and gone, as a blocking open would have it: a break
  // meanwhile comes before "load.txt" is opened, and leaves it untouched.
  if (file->kind() == FileKind::kStream && !AwaitReady(fd, POLLIN)) return nullptr;
  return file;
}

std::unique_ptr<File> PosixPlatform::OpenToWrite(const FileName& name) {
  const Entry entry = Walk(name, Operation::kOpenToWrite);
  const int fd = OpenOrCreate(entry);
  if (fd < 0 && errno == EINTR) return nullptr;  // a FIFO's wait for its reader cut short
  if (fd < 0) Fail(errno, Operation::kOpenToWrite);
  std::unique_ptr<PosixFile> file = Examine(fd, Operation::kOpenToWrite);
  if (file->kind() == FileKind::kDisk) LockForWriting(fd, lock_call_);
  return file;
}

}  // namespace brindle4
