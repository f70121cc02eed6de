// The benchmarks' generator of bytes: small and fixed, so that every
// machine makes the same inputs.
#pragma once

#include <cstdint>

namespace brindle4 {

class Random {
 public:
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  std::uint32_t state_ = 2463534242u;
};

}  // namespace brindle4
