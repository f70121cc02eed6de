// The pieces of the seccomp filters that the test support sets up in a
// child before it starts the program, which inherits them: the filter's
// instructions, and the one call that installs a filter. Everything here is
// async-signal-safe, so that a child may use it between fork and exec.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace brindle4::seccomp_filter {

#if defined(__x86_64__)
inline constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr std::uint32_t kAuditArch = 0;  // no filter is set up here
#endif
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "an argument's low half comes first");

#ifdef SYS_nanosleep
inline constexpr std::uint32_t kNanosleep = SYS_nanosleep;
#else
inline constexpr std::uint32_t kNanosleep = ~0u;  // matches no call
#endif
#ifdef SYS_poll
inline constexpr std::uint32_t kPoll = SYS_poll;
#else
inline constexpr std::uint32_t kPoll = ~0u;
#endif

inline constexpr std::uint32_t kArchAt = offsetof(seccomp_data, arch);
inline constexpr std::uint32_t kCallAt = offsetof(seccomp_data, nr);
/// The low and high halves of the call's argument `i`.
constexpr std::uint32_t LowAt(int i) { return offsetof(seccomp_data, args) + 8 * i; }
constexpr std::uint32_t HighAt(int i) { return LowAt(i) + 4; }

constexpr sock_filter Load(std::uint32_t at) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at); }
/// Jumps `then` or `otherwise` instructions ahead.
constexpr sock_filter IfEqual(std::uint32_t value, std::uint8_t then, std::uint8_t otherwise) {
  return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, then, otherwise);
}
constexpr sock_filter Return(std::uint32_t action) { return BPF_STMT(BPF_RET | BPF_K, action); }

/// Installs the filter of `length` instructions at `code` for this process
/// and what it starts; returns what the system returns (a listener, with
/// SECCOMP_FILTER_FLAG_NEW_LISTENER), or -1.
inline long Install(const sock_filter* code, std::size_t length, unsigned flags) {
  if (kAuditArch == 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  sock_fprog program{};
  program.len = static_cast<unsigned short>(length);
  program.filter = const_cast<sock_filter*>(code);
  return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
}

}  // namespace brindle4::seccomp_filter
