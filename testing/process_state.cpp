/*
 * Tells what another process is doing from the text files Linux keeps for it under /proc, without
 * that process's help. ProcFile fetches a file, small parsers take out a state letter, call
 * numbers, a counter or a signal mask, and the public functions turn those into answers. Nothing
 * is kept between calls, so each answer is a snapshot that may be out of date once returned.
 * AwaitThat repeats such a look until it holds or time runs out.
 */
#include "testing/process_state.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace brindle4::process_state {

namespace {

/// The contents of a small file under /proc; empty when it cannot be read.
std::string ProcFile(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

/// The fields of /proc/PID/syscall: the call's number and its arguments.
std::vector<unsigned long long> SystemCallFields(const std::string& text) {
  std::vector<unsigned long long> fields;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    // Base 0 reads both the decimal call number and the arguments written with 0x.
    const unsigned long long value = std::strtoull(word.c_str(), &end, 0);
    if (end == word.c_str()) return {};  // "running"
    fields.push_back(value);
  }
  return fields;
}

/// The number behind `field` ("rchar:") at the start of a line of `text`;
/// -1 when there is none.
long long FieldOf(const std::string& text, std::string_view field) {
  // Matches inside a line are passed over: "voluntary_ctxt_switches:" also occurs within
  // "nonvoluntary_ctxt_switches:".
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
  // Signal n is bit n - 1, so signal 2 is set in mask 0x2.
  return (mask >> (signal - 1) & 1) != 0;
}

}  // namespace

char State(pid_t pid) {
  const std::string stat = ProcFile(pid, "stat");
  // The last parenthesis counts, because the program's name may contain one: in "12 (a) b) S 1"
  // the state is S.
  const std::size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return 0;
  return stat[close_paren + 2];
}

Blocked BlockedIn(pid_t pid) {
  const char state = State(pid);
  if (state == 0 || state == 'Z' || state == 'X') return Blocked::kEnded;
  const std::vector<unsigned long long> f = SystemCallFields(ProcFile(pid, "syscall"));
  // Too short when the process is running, or blocked outside a system call, where the line has
  // just -1 and two addresses.
  if (f.size() < 4) return Blocked::kNothing;
  const unsigned long long call = f[0];
#ifdef SYS_poll
  // The arguments start at f[1], so f[2] is the descriptor count and f[3] the timeout, an int of
  // which only the low 32 bits count.
  if (call == SYS_poll && f[2] == 1 && (f[3] & 0xFFFFFFFFu) == 0xFFFFFFFFu) {
    return Blocked::kWaitingForInput;  // one descriptor, timeout -1
  }
#endif
  if (call == SYS_ppoll && f[2] == 1 && f[3] == 0) return Blocked::kWaitingForInput;  // no timeout
  if (call == SYS_write && f[1] == 1) return Blocked::kWriting;
#ifdef SYS_nanosleep
  if (call == SYS_nanosleep) return Blocked::kSleeping;
#endif
  if (call == SYS_clock_nanosleep) return Blocked::kSleeping;
  return Blocked::kNothing;
}

bool CanSeeSystemCalls(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  // The read is tried too, since the kernel can refuse it even where the file's mode allows
  // access.
  return access(path.c_str(), R_OK) == 0 && !ProcFile(pid, "syscall").empty();
}

long long BytesRead(pid_t pid) { return FieldOf(ProcFile(pid, "io"), "rchar:"); }

long Sleeps(pid_t pid) {
  return static_cast<long>(FieldOf(ProcFile(pid, "status"), "voluntary_ctxt_switches:"));
}

bool SignalBlockedPending(pid_t pid, int signal) {
  const std::string status = ProcFile(pid, "status");
  return InSignalMask(status, "SigBlk", signal) &&
         (InSignalMask(status, "SigPnd", signal) || InSignalMask(status, "ShdPnd", signal));
}

bool AwaitThat(const std::function<bool()>& look) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!look()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // With no descriptors, poll is just a sleep of 5 milliseconds.
    poll(nullptr, 0, 5);
  }
  return true;
}

}  // namespace brindle4::process_state
