// The standard streams of the POSIX platform: the platform's start-up,
// which opens those that are closed and ignores the signals that come with
// a refused write, and the screen, which writes to them and tells what they
// are.
//
// Linux is relied on for O_PATH, which holds the number of a standard
// stream that cannot be opened on /dev/null.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix_platform.h"
#include "platform/posix_system.h"

namespace brindle4 {

using posix::MayWait;
using posix::WriteAll;

namespace {

int TerminalWidth(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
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
  // Where the poll itself fails (no memory for it, or a limit of open files
  // below three), each is looked at by itself.
  pollfd streams[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const bool polled = poll(streams, 3, 0) >= 0;
  for (const pollfd& stream : streams) {
    const bool closed =
        polled ? (stream.revents & POLLNVAL) != 0 : fcntl(stream.fd, F_GETFD) < 0 && errno == EBADF;
    if (!closed) continue;
    // The lower numbers are open by now, so the lowest free one is this one.
    if (open("/dev/null", stream.fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) {
      open("/", O_PATH | O_DIRECTORY);
    }
  }
}

/// Whether writes to `fd` can wait for another party (MayWait).
bool StreamMayWait(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && MayWait(st);
}

}  // namespace

PosixPlatform::PosixPlatform(std::string printer) : printer_path_(std::move(printer)) {
  OpenClosedStandardStreams();
  Ignore(SIGPIPE);  // a closed pipe fails the write instead of ending the program
  Ignore(SIGXFSZ);  // a file-size limit fails the write with EFBIG, as a full disk
  stdout_terminal_ = isatty(STDOUT_FILENO) == 1;
  stdin_terminal_ = isatty(STDIN_FILENO) == 1;
  stdout_may_wait_ = StreamMayWait(STDOUT_FILENO);
  stderr_may_wait_ = StreamMayWait(STDERR_FILENO);
}

PosixPlatform::~PosixPlatform() {
  StopKeyWatch();
  if (printer_ >= 0) close(printer_);
}

bool PosixPlatform::StdoutIsTerminal() { return stdout_terminal_; }

bool PosixPlatform::StdinIsTerminal() { return stdin_terminal_; }

int PosixPlatform::TerminalColumns() {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (const int columns = TerminalWidth(fd); columns > 0) return columns;
  }
  return 80;
}

std::optional<FileId> PosixPlatform::DiskFileOf(StandardStream stream) {
  struct stat st;
  if (fstat(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO, &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::size_t PosixPlatform::WriteStdout(std::string_view bytes) {
  // A refused console write is not an error of the program.
  const Transfer written = WriteAll(STDOUT_FILENO, bytes, stdout_may_wait_);
  return written.cut_short ? written.count : bytes.size();
}

std::size_t PosixPlatform::WriteStderr(std::string_view bytes) {
  const Transfer written = WriteAll(STDERR_FILENO, bytes, stderr_may_wait_);  // likewise
  return written.cut_short ? written.count : bytes.size();
}

}  // namespace brindle4
