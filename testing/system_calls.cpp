/*
 * Steers and watches the system calls of another process for the tests. Seccomp filters make
 * chosen polls or writes fail, or hand chosen reads to a listener, and a process that installs one
 * passes it on to what it starts. A listener can travel to another process over a socket as
 * ancillary data, where HeldReads takes it over and answers the held reads one at a time on its
 * own thread. The rest looks into /proc for a process's state, its current call and its counters,
 * and the Await functions repeat such looks until they hold or their patience runs out.
 */
#include "testing/system_calls.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/seccomp_filter.h"

namespace brindle4::system_calls {

namespace {

using namespace seccomp_filter;

using Clock = std::chrono::steady_clock;

/// The filter that gives the calls `first` or `second` whose argument
/// `argument` is `value` the action `action`; every other call is let
/// through.
struct Filter {
  sock_filter code[9];
};
Filter Picking(std::uint32_t first, std::uint32_t second, int argument, std::uint32_t value,
               std::uint32_t action) {
  // Jumps count from the next instruction, so inserting one shifts the targets that cross it.
  // Another architecture goes from 1 to 7 and is allowed, since its call numbers mean other calls.
  // A match of `first` goes from 3 to 5, one of `second` from 4 to 5, and neither from 4 to 7. A
  // matching value then goes from 6 to 8. Only the low 32 bits of the argument are compared.
  return {{
      /* 0 */ Load(kArchAt),
      /* 1 */ IfEqual(kAuditArch, 0, 5),
      /* 2 */ Load(kCallAt),
      /* 3 */ IfEqual(first, 1, 0),
      /* 4 */ IfEqual(second, 0, 2),
      /* 5 */ Load(LowAt(argument)),
      /* 6 */ IfEqual(value, 1, 0),
      /* 7 */ Return(SECCOMP_RET_ALLOW),
      /* 8 */ Return(action),
  }};
}

/// Sets up `filter` for this process and what it starts; returns what the
/// system returns (a listener, with SECCOMP_FILTER_FLAG_NEW_LISTENER), or
/// -1. Async-signal-safe.
long SetUp(const Filter& filter, unsigned flags) {
  return seccomp_filter::Install(filter.code, sizeof filter.code / sizeof filter.code[0], flags);
}

/// The contents of a small file under /proc; empty when it cannot be read.
std::string ProcFile(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[512];
  ssize_t n;
  // Files under /proc do not tell their size beforehand, so reading goes on until nothing more
  // comes.
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

/// The number behind `field` ("rchar:") at the start of a line of `text`;
/// -1 when there is none.
long long FieldOf(const std::string& text, std::string_view field) {
  // The field must begin a line: "voluntary_ctxt_switches:" is also the tail of
  // "nonvoluntary_ctxt_switches:", whose count must not be taken for it.
  std::size_t at = text.find(field);
  while (at != std::string::npos && at > 0 && text[at - 1] != '\n') at = text.find(field, at + 1);
  if (at == std::string::npos) return -1;
  return std::strtoll(text.c_str() + at + field.size(), nullptr, 10);
}

/// Whether `signal` is set in the mask of /proc/PID/status `field`
/// ("SigPnd", "ShdPnd", "SigBlk").
bool InSignalMask(const std::string& status, const char* field, int signal) {
  const std::string label = "\n" + std::string(field) + ":";
  const std::size_t at = status.find(label);
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::strtoull(status.c_str() + at + label.size(), nullptr, 16);
  // Signal 1 is bit 0 of the hexadecimal mask: signal 15 is bit 14, the mask 4000. `signal` must
  // be at least 1.
  return (mask >> (signal - 1) & 1) != 0;
}

/// Whether process `pid` has ended (or is not there).
bool Ended(pid_t pid) {
  const char state = State(pid);
  // A zombie ('Z') has ended though its parent has not reaped it yet; 0 means that its stat could
  // not be read.
  return state == 0 || state == 'Z' || state == 'X';
}

/// The fields of /proc/PID/syscall: the call's number and its arguments;
/// none while the process runs.
std::vector<unsigned long long> SystemCallFields(pid_t pid) {
  std::vector<unsigned long long> fields;
  std::istringstream in(ProcFile(pid, "syscall"));
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    // Base 0 takes both the decimal call number and the arguments with their 0x prefix.
    const unsigned long long value = std::strtoull(word.c_str(), &end, 0);
    if (end == word.c_str()) return {};  // "running"
    fields.push_back(value);
  }
  return fields;
}

/// The poll record at `address` in the memory of process `pid`; none when
/// that memory cannot be read.
std::optional<pollfd> PolledDescriptor(pid_t pid, unsigned long long address) {
  const std::string path = "/proc/" + std::to_string(pid) + "/mem";
  const int mem = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return std::nullopt;
  pollfd polled{};
  // The offset in /proc/PID/mem is the address in that process, so the pointer argument of its
  // call serves as it stands.
  const ssize_t n = pread(mem, &polled, sizeof polled, static_cast<off_t>(address));
  close(mem);
  if (n != static_cast<ssize_t>(sizeof polled)) return std::nullopt;
  return polled;
}

/// Whether the pollfd at `address` in process `pid` is one for `fd`; also
/// true when the process's memory cannot be read, as nothing tells
/// otherwise then.
bool PollsDescriptor(pid_t pid, unsigned long long address, int fd) {
  const std::optional<pollfd> polled = PolledDescriptor(pid, address);
  return !polled || polled->fd == fd;
}

/// Closes the descriptors `from` to `to`, where there are any.
/// Async-signal-safe.
void CloseRange(unsigned from, unsigned to) {
  // An empty range, as CloseAllBut makes for neighbouring descriptors, ends here.
  if (from > to || syscall(SYS_close_range, from, to, 0u) == 0) return;
  const long limit = sysconf(_SC_OPEN_MAX);  // a system without close_range
  for (unsigned fd = from; fd <= to && fd < static_cast<unsigned long>(limit); ++fd) {
    close(static_cast<int>(fd));
  }
}

}  // namespace

bool FailPolls(unsigned count, int err) {
  // The filter compares argument 1, the number of descriptors, so polls of another count go
  // through. The low bits of the action carry the errno that the caller sees.
  Filter filter = Picking(kPoll, SYS_ppoll, 1, count,
                          SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(err) & SECCOMP_RET_DATA));
  return SetUp(filter, 0) == 0;
}

bool FailWrites(std::size_t size, int result) {
  // `result` is a negated errno: -5 puts 5 into the action, and the write returns -1 with errno 5.
  // With 0 the call returns 0 and nothing is written. Argument 2 is the byte count, so only writes
  // of exactly `size` bytes are picked.
  Filter filter =
      Picking(SYS_write, SYS_pwrite64, 2, static_cast<std::uint32_t>(size),
              SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(-result) & SECCOMP_RET_DATA));
  return SetUp(filter, 0) == 0;
}

int HoldReads(std::size_t size) {
  // A picked read blocks in the system until the listener's holder answers it. That includes reads
  // of `size` bytes by the calling process itself, once the filter is in.
  Filter filter =
      Picking(SYS_read, SYS_pread64, 2, static_cast<std::uint32_t>(size), SECCOMP_RET_USER_NOTIF);
  const long listener = SetUp(filter, SECCOMP_FILTER_FLAG_NEW_LISTENER);
  if (listener < 0) return -1;
  fcntl(static_cast<int>(listener), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(listener);
}

bool OnlyStandardStreamsAcrossExec() {
  // Marks the descriptors instead of closing them, so that they stay usable until the exec.
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    // A system without close_range: each descriptor up to the limit.
    const long limit = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < limit && fd < (1 << 20); ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  const int list = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list < 0) return true;  // nothing tells otherwise
  bool only_standard = true;
  alignas(8) char entries[4096];
  long length;
  // Reads the directory with the bare system call, as opendir may allocate memory, which is not
  // allowed between the fork of a threaded process and its exec.
  while (only_standard && (length = syscall(SYS_getdents64, list, entries, sizeof entries)) > 0) {
    for (long at = 0; at < length;) {
      // struct linux_dirent64: inode (8), offset (8), length (2), type (1), name.
      unsigned short size;
      std::memcpy(&size, entries + at + 16, sizeof size);
      const char* name = entries + at + 19;
      int fd = 0;
      for (const char* c = name; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
      const bool digits = *name >= '0' && *name <= '9';
      // "." and ".." have no digits and are passed over; the listing's own descriptor does not
      // count.
      if (digits && fd > 2 && fd != list && (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) {
        only_standard = false;
      }
      at += size;
    }
  }
  close(list);
  return only_standard;
}

void CloseAllBut(int keep, int also) {
  // The two kept numbers split the rest into three ranges: 5 and 9 close 3 to 4, 6 to 8, and 10
  // upwards. Equal numbers leave the middle range empty. The arithmetic presumes that both are 3
  // or more.
  const unsigned low = static_cast<unsigned>(std::min(keep, also));
  const unsigned high = static_cast<unsigned>(std::max(keep, also));
  CloseRange(3, low - 1);
  CloseRange(low + 1, high - 1);
  CloseRange(high + 1, ~0u);
}

bool SendWithDescriptor(int socket, const void* payload, std::size_t size, int fd) {
  iovec data{const_cast<void*>(payload), size};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  // A negative `fd` sends the payload alone, with no control data.
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  ssize_t n;
  do {
    n = sendmsg(socket, &message, 0);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

bool ReceiveWithDescriptor(int socket, void* payload, std::size_t size, int* fd) {
  iovec data{payload, size};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  *fd = -1;
  // After a failed recvmsg the message still describes the whole control buffer, so `n` is checked
  // before any header is used.
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); n >= 0 && header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
      std::memcpy(fd, CMSG_DATA(header), sizeof *fd);
    }
  }
  // A descriptor may have arrived even when this is false; the caller owns `*fd` whenever it is
  // not -1.
  return n == static_cast<ssize_t>(size);
}

bool SendDescriptor(int socket, int fd) {
  // A stream socket carries a descriptor only along with at least one byte of data.
  const char byte = 0;
  return SendWithDescriptor(socket, &byte, 1, fd);
}

int ReceiveDescriptor(int socket) {
  char byte = 0;
  int fd = -1;
  if (!ReceiveWithDescriptor(socket, &byte, 1, &fd) && fd >= 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The thread starts within the initializer list, so the members that Serve uses must be declared
// before `thread_`.
HeldReads::HeldReads(int listener, std::function<int(const std::string&)> fault)
    : listener_(listener), fault_(std::move(fault)), thread_([this] { Serve(); }) {}

HeldReads::~HeldReads() {
  // The thread is joined before the listener is closed, so that it never polls a closed or reused
  // number. Serve sees `stop_` within about 20 ms, unless `fault_` is still running.
  stop_ = true;
  thread_.join();
  if (listener_ >= 0) close(listener_);
}

void HeldReads::Serve() {
  while (!stop_ && listener_ >= 0) {
    pollfd ready{listener_, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    if ((ready.revents & POLLIN) == 0) return;  // no process is left under the filter
    seccomp_notif call;
    // The system refuses a notification buffer that is not zeroed.
    std::memset(&call, 0, sizeof call);
    // Fails when the caller was killed or interrupted after the poll; the loop then waits for the
    // next call.
    if (ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) continue;
    const std::string link =
        "/proc/" + std::to_string(call.pid) + "/fd/" + std::to_string(call.data.args[0]);
    char target[4096];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    // The reader stays blocked while `fault_` runs, and other held reads queue behind it. It gets
    // the path behind the descriptor, or an empty text when the link cannot be read; 0 lets the
    // system carry out the read, and another value becomes its errno.
    const int err = fault_(length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "");
    seccomp_notif_resp answer;
    std::memset(&answer, 0, sizeof answer);
    answer.id = call.id;
    if (err == 0) {
      answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    } else {
      answer.error = -err;
    }
    ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &answer);  // ENOENT: the call is gone
  }
}

bool CanSeeSystemCalls(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  // The permission bits alone do not settle it: the system also checks at the read whether the
  // reader may trace the process.
  return access(path.c_str(), R_OK) == 0 && !ProcFile(pid, "syscall").empty();
}

bool AwaitPollOf(pid_t pid, int fd) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (Clock::now() <= deadline && !Ended(pid)) {
    const std::vector<unsigned long long> f = SystemCallFields(pid);
    // A process blocked outside a system call shows only three fields, so the size check drops it
    // too.
    if (f.size() >= 4 && f[2] == 1) {
      // poll(fds, 1, -1), or ppoll(fds, 1, NULL, ...)
      const bool poll_without_limit = f[0] == kPoll && (f[3] & 0xFFFFFFFFu) == 0xFFFFFFFFu;
      const bool ppoll_without_limit = f[0] == SYS_ppoll && f[3] == 0;
      if ((poll_without_limit || ppoll_without_limit) && PollsDescriptor(pid, f[1], fd)) {
        return true;
      }
    }
    poll(nullptr, 0, 5);
  }
  return false;
}

char State(pid_t pid) {
  const std::string stat = ProcFile(pid, "stat");
  // The name in parentheses may itself hold spaces and parentheses, so the last one is sought: "7
  // (a) b) S 1" gives 'S'.
  const std::size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return 0;
  return stat[close_paren + 2];
}

Blocked BlockedIn(pid_t pid) {
  if (Ended(pid)) return Blocked::kEnded;
  const std::vector<unsigned long long> f = SystemCallFields(pid);
  if (f.size() < 4) return Blocked::kNothing;
  const unsigned long long call = f[0];
  if (call == kPoll && f[2] == 1 && (f[3] & 0xFFFFFFFFu) == 0xFFFFFFFFu) {
    return Blocked::kWaitingForInput;  // one descriptor, timeout -1
  }
  if (call == SYS_ppoll && f[2] == 1 && f[3] == 0) {  // one descriptor, no timeout
    // A ppoll without a limit can wait for input or for room to write, which only the record's
    // events tell. An unreadable record counts as a wait for input.
    const std::optional<pollfd> polled = PolledDescriptor(pid, f[1]);
    if (!polled || (polled->events & POLLOUT) == 0) return Blocked::kWaitingForInput;
    return polled->fd == 1 ? Blocked::kWriting : Blocked::kWaitingForRoom;
  }
  if (call == SYS_write && f[1] == 1) return Blocked::kWriting;
  if (call == SYS_openat) return Blocked::kOpening;
#ifdef SYS_nanosleep
  if (call == SYS_nanosleep) return Blocked::kSleeping;
#endif
  if (call == SYS_clock_nanosleep) return Blocked::kSleeping;
  return Blocked::kNothing;
}

long long BytesRead(pid_t pid) { return FieldOf(ProcFile(pid, "io"), "rchar:"); }

long Sleeps(pid_t pid) {
  return static_cast<long>(FieldOf(ProcFile(pid, "status"), "voluntary_ctxt_switches:"));
}

bool SignalBlockedPending(pid_t pid, int signal) {
  const std::string status = ProcFile(pid, "status");
  // A signal sent to the whole process pends in ShdPnd, one sent to a single thread in SigPnd. All
  // the masks come from one reading of the file.
  return InSignalMask(status, "SigBlk", signal) &&
         (InSignalMask(status, "SigPnd", signal) || InSignalMask(status, "ShdPnd", signal));
}

bool AwaitThat(const std::function<bool()>& look) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  // `look` runs at least once, and the deadline is checked only after it has failed, so a late
  // success still counts.
  while (!look()) {
    if (Clock::now() > deadline) return false;
    poll(nullptr, 0, 5);
  }
  return true;
}

}  // namespace brindle4::system_calls
