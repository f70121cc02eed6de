// The benchmarks' generator of bytes: small and fixed, so that every
// machine makes the same inputs; and the texts made from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

/// The repeat of `unit` cut to `size` bytes.
inline std::string Repeated(std::string_view unit, std::size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  out.resize(size);
  return out;
}

/// `size` bytes drawn at random from `alphabet`.
inline std::string Drawn(std::string_view alphabet, std::size_t size, Random& random) {
  std::string out(size, ' ');
  for (char& c : out) c = alphabet[random.Next() % alphabet.size()];
  return out;
}

}  // namespace brindle4
