#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
/// that a file is never created beside one it could not see).
int OpenEntry(const Directory& dir, const std::string& part, int flags) {
  const int fd = openat(dir.fd(), part.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0 || errno != ENOENT) return fd;
  const std::optional<std::string> match = MatchEntry(dir, part);
  if (!match) return -1;
  if (*match == part) {
    errno = ENOENT;  // there, but gone or a dangling link
    return -1;
  }
  return openat(dir.fd(), match->c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

/// Where a name leads: the directory that holds its last component, held
/// open, and that component ("." for a name that ends at a directory).
struct Place {
  Directory directory;
  std::string entry;
};

/// Walks the directories of `name` from the root or the current directory,
/// one component at a time, each opened relative to the one before. Raises
/// 68 for another drive, 76 when a directory on the way is missing or is
/// not a directory, and the failure of `op` for any other refusal.
Place Walk(const FileName& name, Operation op) {
  if (!IsCurrentDrive(name.drive)) throw Failure(failure::kDeviceUnavailable);
  Directory directory;
  if (name.from_root) {
    directory = Directory(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd() < 0) Fail(errno, op);
  }
  for (std::size_t i = 0; i + 1 < name.parts.size(); ++i) {
    const int fd = OpenEntry(directory, name.parts[i], O_PATH | O_DIRECTORY);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) throw Failure(failure::kPathNotFound);
      Fail(errno, op);
    }
    directory = Directory(fd);
  }
  return Place{std::move(directory), name.parts.empty() ? std::string(1, '.') : name.parts.back()};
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
  if (errno == EAGAIN || errno == EACCES) throw Failure(failure::kPermissionDenied);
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
  PosixFile(int fd, FileId id, FileKind kind) : File(id, kind), fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  std::size_t Read(std::span<char> into) override {
    for (;;) {
      const ssize_t count = read(fd_, into.data(), into.size());
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) FailTransfer();
    }
  }

  std::size_t Write(std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t count = write(fd_, bytes.data() + done, bytes.size() - done);
      if (count > 0) {
        done += static_cast<std::size_t>(count);
      } else if (count == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        break;  // the medium is full, or the file at its size limit: a short count
      } else if (errno != EINTR) {
        FailTransfer();
      }
    }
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
};

/// The file just opened on `fd`, which it takes over, with its identity and
/// kind; closes it and raises the failure of `op` when the system cannot
/// tell them, or when it is a directory (Linux opens one for reading; it is
/// not a file to read).
std::unique_ptr<PosixFile> Examine(int fd, Operation op) {
  struct stat st;
  if (fstat(fd, &st) != 0) CloseAndThrow(fd, FailureOfErrno(errno, op));
  if (S_ISDIR(st.st_mode)) CloseAndThrow(fd, FailureOfErrno(EISDIR, op));
  return std::make_unique<PosixFile>(
      fd, FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
      KindOf(st));
}

/// Opens the entry of `place` for writing, creating it when it does not
/// exist; returns the descriptor or -1 with errno set.
int OpenOrCreate(const Place& place) {
  // A file that appears or vanishes between the two opens is tried again,
  // a few times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = OpenEntry(place.directory, place.entry, O_WRONLY);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = openat(place.directory.fd(), place.entry.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int TerminalWidth(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

/// Writes `bytes` to the standard stream `fd`.
void WriteStream(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0 || errno != EINTR) {
      return;  // a refused console write is not an error of the program
    }
  }
}

/// Ignores `number`, so that the system call it would interrupt fails with
/// an error the program reports.
void Ignore(int number) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(number, &ignore, nullptr);
}

/// Opens each of standard input, output and error that is closed on
/// /dev/null, so that no file the program opens lands on their numbers and
/// console output can never reach one of its files. Where /dev/null cannot
/// be opened, the root directory is held instead, as a descriptor that
/// takes no reads and no writes.
void OpenClosedStandardStreams() {
  // One poll tells which of the three are closed: those it marks POLLNVAL.
  pollfd streams[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  if (poll(streams, 3, 0) < 0) return;
  for (const pollfd& stream : streams) {
    if ((stream.revents & POLLNVAL) == 0) continue;
    // The lower numbers are open by now, so the lowest free one is this one.
    if (open("/dev/null", stream.fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) {
      open("/", O_PATH | O_DIRECTORY);
    }
  }
}

}  // namespace

PosixPlatform::PosixPlatform(std::string printer) : printer_path_(std::move(printer)) {
  OpenClosedStandardStreams();
  Ignore(SIGPIPE);  // a closed pipe fails the write instead of ending the program
  Ignore(SIGXFSZ);  // a file-size limit fails the write with EFBIG, as a full disk
  stdout_terminal_ = isatty(STDOUT_FILENO) == 1;
  stdin_terminal_ = isatty(STDIN_FILENO) == 1;
}

PosixPlatform::~PosixPlatform() {
  StopKeyWatch();
  if (printer_ >= 0) close(printer_);
}

std::unique_ptr<File> PosixPlatform::OpenToRead(const FileName& name) {
  const Place place = Walk(name, Operation::kOpenToRead);
  const int fd = OpenEntry(place.directory, place.entry, O_RDONLY);
  if (fd < 0) Fail(errno, Operation::kOpenToRead);
  std::unique_ptr<PosixFile> file = Examine(fd, Operation::kOpenToRead);
  if (file->kind() == FileKind::kDisk && WriteLockedByOther(fd)) {
    throw Failure(failure::kPermissionDenied);
  }
  return file;
}

std::unique_ptr<File> PosixPlatform::OpenToWrite(const FileName& name) {
  const Place place = Walk(name, Operation::kOpenToWrite);
  const int fd = OpenOrCreate(place);
  if (fd < 0) Fail(errno, Operation::kOpenToWrite);
  std::unique_ptr<PosixFile> file = Examine(fd, Operation::kOpenToWrite);
  if (file->kind() == FileKind::kDisk) LockForWriting(fd);
  return file;
}

bool PosixPlatform::StdoutIsTerminal() { return stdout_terminal_; }

bool PosixPlatform::StdinIsTerminal() { return stdin_terminal_; }

int PosixPlatform::TerminalColumns() {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (const int columns = TerminalWidth(fd); columns > 0) return columns;
  }
  return 80;
}

void PosixPlatform::WriteStdout(std::string_view bytes) { WriteStream(STDOUT_FILENO, bytes); }

void PosixPlatform::WriteStderr(std::string_view bytes) { WriteStream(STDERR_FILENO, bytes); }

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
