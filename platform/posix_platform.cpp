#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_errors.h"

namespace brindle4 {

/// The failure raised when `op` meets system error `err`. Every errno the
/// platform turns into a failure passes through here; lock conflicts and
/// a full medium are handled where they occur (70, and a short count).
int FailureOfErrno(int err, Operation op) {
  switch (op) {
    case Operation::kOpenToRead:
      switch (err) {
        case ENOENT:  // the directories were checked first: the file is missing
          return failure::kFileNotFound;
        case ENOTDIR:
          return failure::kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
          return failure::kPathFileAccessError;
        default:  // EMFILE, ENFILE; our choice for the rest (ELOOP, ENAMETOOLONG, ...)
          return failure::kFileNotFound;
      }
    case Operation::kOpenToWrite:
      switch (err) {
        case ENOENT:  // met while creating: a directory vanished under us
        case ENOTDIR:
          return failure::kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
          return failure::kPathFileAccessError;
        default:  // EMFILE, ENFILE, ENOSPC, EDQUOT; our choice for the rest
          return failure::kTooManyFiles;
      }
    case Operation::kTransfer:  // Read, Write, Truncate, Close
      // Our choice: only EIO is a device fault, everything else (EBADF,
      // EPIPE, EINVAL, ...) is an access error.
      return err == EIO ? failure::kDeviceIoError : failure::kPathFileAccessError;
    case Operation::kDeviceTransfer:  // a character device refusing a read or a write
      return failure::kDeviceIoError;
    case Operation::kOpenPrinter:
      // The printer driver refuses the open with ENOSPC when the paper is
      // out. Our choice for every other refusal (missing, offline, busy):
      // a printer that is not ready.
      return err == ENOSPC ? failure::kOutOfPaper : failure::kDeviceTimeout;
    case Operation::kWritePrinter:
      switch (err) {
        case EIO:  // the printer driver's report of a fault or of going offline
          return failure::kDeviceFault;
        case ENOSPC:  // the printer driver's report of no paper
          return failure::kOutOfPaper;
        default:  // our choice for the rest (EAGAIN, ETIMEDOUT, EBADF, ...)
          return failure::kDeviceIoError;
      }
  }
  return failure::kFileNotFound;
}

[[noreturn]] void Fail(int err, Operation op) { throw Failure(FailureOfErrno(err, op)); }

namespace {

std::string Join(const std::string& dir, const std::string& entry) {
  return dir == "/" ? "/" + entry : dir + "/" + entry;
}

/// The current directory, or "." when the system cannot name it.
std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

/// The entry of `dir` that `part` denotes: `part` itself when it exists,
/// else the bytewise-smallest entry equal to it after upper-casing, else
/// `part` as given.
std::string MatchEntry(const std::string& dir, const std::string& part) {
  struct stat st;
  if (lstat(Join(dir, part).c_str(), &st) == 0) return part;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return part;
  const std::string wanted = UpperCaseName(part);
  std::optional<std::string> best;
  while (const dirent* entry = readdir(stream)) {
    const std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (UpperCaseName(candidate) != wanted) continue;
    if (!best || candidate < *best) best = candidate;  // char_traits<char> compares as unsigned
  }
  closedir(stream);
  return best.value_or(part);
}

/// Where a name leads, and whether the directories on the way exist.
struct Resolved {
  std::string path;
  bool directories_exist = true;
};

/// Resolves `name` component by component from "/" or the current
/// directory. A missing component, or one that is not a directory, ends
/// the matching; the rest is taken as given.
Resolved Resolve(const FileName& name) {
  Resolved resolved{name.from_root ? "/" : CurrentDirectory(), true};
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    const std::string& part = name.parts[i];
    resolved.path =
        Join(resolved.path, resolved.directories_exist ? MatchEntry(resolved.path, part) : part);
    if (i + 1 == name.parts.size() || !resolved.directories_exist) continue;
    struct stat st;
    if (stat(resolved.path.c_str(), &st) == 0) {
      resolved.directories_exist = S_ISDIR(st.st_mode);
    } else if (errno == ENOENT || errno == ENOTDIR) {
      resolved.directories_exist = false;
    }  // Other errors (EACCES, ...) are left for open to report.
  }
  return resolved;
}

/// The drive rule: none or C: is the current drive; there is no other.
bool IsCurrentDrive(char drive) { return drive == 0 || drive == 'C'; }

/// The path to open for `name`; raises 68 for another drive and 76 when a
/// directory on the way is missing.
std::string PathToOpen(const FileName& name) {
  if (!IsCurrentDrive(name.drive)) throw Failure(failure::kDeviceUnavailable);
  Resolved resolved = Resolve(name);
  if (!resolved.directories_exist) throw Failure(failure::kPathNotFound);
  return resolved.path;
}

[[noreturn]] void CloseAndThrow(int fd, int number) {
  close(fd);
  throw Failure(number);
}

/// Whether another process holds a write lock on part of the file.
bool WriteLockedByOther(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd, F_GETLK, &lock) != 0) return false;  // no lock support: nothing to see
  return lock.l_type == F_WRLCK && lock.l_pid != getpid();
}

/// Takes the whole-file write lock; raises 70 when another process holds
/// a lock on the file.
void LockForWriting(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd, F_SETLK, &lock) == 0) return;
  if (errno == EAGAIN || errno == EACCES) CloseAndThrow(fd, failure::kPermissionDenied);
  // Our choice: a file system without lock support (ENOLCK, EINVAL) still
  // lets the file be written, unlocked.
}

bool IsCharacterDeviceFd(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

/// Opens `path` for writing, creating it when it does not exist; returns
/// the descriptor or -1 with errno set.
int OpenOrCreate(const std::string& path) {
  // A file that appears or vanishes between the two opens is tried again,
  // a few times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

/// The open file `fd`, described by `st`.
OpenFile Opened(int fd, const struct stat& st) {
  FileKind kind = FileKind::kDisk;
  if (S_ISCHR(st.st_mode)) {
    kind = FileKind::kCharacterDevice;
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    kind = FileKind::kStream;
  }
  return {fd, {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}, kind};
}

int TerminalWidth(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

/// Raises the failure of the read or write of `file` that the system has
/// just refused.
[[noreturn]] void FailTransfer(int file) {
  const int err = errno;  // before fstat can change it
  Fail(err, IsCharacterDeviceFd(file) ? Operation::kDeviceTransfer : Operation::kTransfer);
}

}  // namespace

PosixPlatform::PosixPlatform(std::string printer) : printer_path_(std::move(printer)) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

PosixPlatform::~PosixPlatform() {
  StopKeyWatch();
  if (printer_ >= 0) close(printer_);
}

OpenFile PosixPlatform::OpenToRead(const FileName& name) {
  const std::string path = PathToOpen(name);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(errno, Operation::kOpenToRead);
  struct stat st;
  if (fstat(fd, &st) != 0) CloseAndThrow(fd, FailureOfErrno(errno, Operation::kOpenToRead));
  // Linux opens a directory for reading; it is not a file to read.
  if (S_ISDIR(st.st_mode)) CloseAndThrow(fd, FailureOfErrno(EISDIR, Operation::kOpenToRead));
  if (!S_ISCHR(st.st_mode) && WriteLockedByOther(fd)) {
    CloseAndThrow(fd, failure::kPermissionDenied);
  }
  return Opened(fd, st);
}

OpenFile PosixPlatform::OpenToWrite(const FileName& name) {
  const std::string path = PathToOpen(name);
  const int fd = OpenOrCreate(path);
  if (fd < 0) Fail(errno, Operation::kOpenToWrite);
  struct stat st;
  if (fstat(fd, &st) != 0) CloseAndThrow(fd, FailureOfErrno(errno, Operation::kOpenToWrite));
  if (!S_ISCHR(st.st_mode)) LockForWriting(fd);
  return Opened(fd, st);
}

std::size_t PosixPlatform::Read(FileHandle file, std::span<char> into) {
  for (;;) {
    const ssize_t count = read(file, into.data(), into.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) FailTransfer(file);
  }
}

std::size_t PosixPlatform::Write(FileHandle file, std::span<const char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(file, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0 || errno == ENOSPC || errno == EDQUOT) {
      break;  // the medium is full: the caller sees the short count
    } else if (errno != EINTR) {
      FailTransfer(file);
    }
  }
  return done;
}

void PosixPlatform::Truncate(FileHandle file) {
  if (IsCharacterDeviceFd(file)) return;
  while (ftruncate(file, 0) != 0) {
    if (errno != EINTR) Fail(errno, Operation::kTransfer);
  }
  // Writing goes on from the new end, not from where the old contents ended.
  if (lseek(file, 0, SEEK_SET) < 0) Fail(errno, Operation::kTransfer);
}

void PosixPlatform::Close(FileHandle file) {
  // On Linux the descriptor is released even when close reports EINTR.
  if (close(file) != 0 && errno != EINTR) Fail(errno, Operation::kTransfer);
}

bool PosixPlatform::StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool PosixPlatform::StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

int PosixPlatform::TerminalColumns() {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (const int columns = TerminalWidth(fd); columns > 0) return columns;
  }
  return 80;
}

void PosixPlatform::WriteStdout(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0 || errno != EINTR) {
      return;  // a refused console write is not an error of the program
    }
  }
}

void PosixPlatform::WritePrinter(std::string_view bytes) {
  if (printer_ < 0) {
    // Not created when missing; a terminal used as the printer does not
    // become the controlling terminal.
    printer_ = open(printer_path_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (printer_ < 0) Fail(errno, Operation::kOpenPrinter);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(printer_, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0) {
      Fail(ENOSPC, Operation::kWritePrinter);  // takes nothing: as out of paper
    } else if (errno != EINTR) {
      Fail(errno, Operation::kWritePrinter);
    }
  }
}

}  // namespace brindle4
