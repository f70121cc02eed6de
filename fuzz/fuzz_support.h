// Helpers shared by the fuzz targets: reading a control block out of the
// fuzz input, and the check that stops the target when an invariant fails.
// Each target defines LLVMFuzzerTestOneInput; libFuzzer drives it in the
// fuzz build, replay_main.cpp over committed inputs everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brindle4::fuzz {

/// Stops the target with `what` on standard error when `holds` is false;
/// libFuzzer keeps the input that did it.
inline void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

/// Takes fields from the front of the fuzz input; past its end every field
/// reads as 0, so any input is a valid one.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }
  /// Two bytes, the low one first.
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  /// The next `count` bytes, fewer where the input ends.
  std::string_view Bytes(std::size_t count) {
    const std::string_view taken = bytes_.substr(0, count);
    bytes_.remove_prefix(taken.size());
    return taken;
  }
  /// Everything not taken yet.
  std::string_view Rest() { return Bytes(bytes_.size()); }

 private:
  std::string_view bytes_;
};

}  // namespace brindle4::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
