#include "textio/search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace brindle4 {

namespace {

using Byte = unsigned char;

/// Patterns from this long get the table of moves by 8-byte piece.
constexpr std::size_t kShiftMinimum = 32;
constexpr std::size_t kShiftPiece = 8;
constexpr unsigned kShiftBits = 13;

std::uint64_t Load64(const Byte* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

std::size_t ShiftSlot(const Byte* piece) {
  return static_cast<std::size_t>((Load64(piece) * 0x9E3779B97F4A7C15u) >> (64 - kShiftBits));
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

/// How many bytes from the start of `a` and `b` are equal, up to `length`.
std::size_t EqualAhead(const Byte* a, const Byte* b, std::size_t length) {
  std::size_t i = 0;
  if constexpr (kLittleEndian) {
    for (; i + 8 <= length; i += 8) {
      const std::uint64_t differ = Load64(a + i) ^ Load64(b + i);
      if (differ != 0) return i + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    }
  }
  while (i < length && a[i] == b[i]) ++i;
  return i;
}

/// How many bytes at the end of `a` and `b` (each `length` long) are equal.
std::size_t EqualBehind(const Byte* a, const Byte* b, std::size_t length) {
  std::size_t k = 0;
  if constexpr (kLittleEndian) {
    for (; k + 8 <= length; k += 8) {
      const std::size_t at = length - k - 8;
      const std::uint64_t differ = Load64(a + at) ^ Load64(b + at);
      if (differ != 0) return k + static_cast<std::size_t>(std::countl_zero(differ)) / 8;
    }
  }
  while (k < length && a[length - 1 - k] == b[length - 1 - k]) ++k;
  return k;
}

/// The critical factorization of a pattern of `m` bytes (m >= 1): the
/// position where its right part starts, with the period of that part in
/// `period`. Two maximal suffixes, one under each byte order; the later one
/// is critical.
std::size_t CriticalFactorization(const Byte* p, std::size_t m, std::size_t& period) {
  period = 1;
  if (m < 3) return m - 1;
  const auto maximal_suffix = [&](bool reversed, std::size_t& suffix_period) {
    std::size_t max_suffix = static_cast<std::size_t>(-1);  // one before the start
    std::size_t j = 0;
    std::size_t k = 1;
    std::size_t q = 1;
    while (j + k < m) {
      const Byte a = p[j + k];
      const Byte b = p[max_suffix + k];
      if (reversed ? b < a : a < b) {
        j += k;
        k = 1;
        q = j - max_suffix;
      } else if (a == b) {
        if (k != q) {
          ++k;
        } else {
          j += q;
          k = 1;
        }
      } else {
        max_suffix = j++;
        k = q = 1;
      }
    }
    suffix_period = q;
    return max_suffix + 1;
  };
  std::size_t forward_period = 1;
  std::size_t reversed_period = 1;
  const std::size_t forward = maximal_suffix(false, forward_period);
  const std::size_t reversed = maximal_suffix(true, reversed_period);
  if (reversed < forward) {
    period = forward_period;
    return forward;
  }
  period = reversed_period;
  return reversed;
}

/// How common a byte is in the texts this program reads: spaces, digits
/// and hexadecimal letters most, other letters less, other bytes least.
int Commonness(Byte c) {
  if (c == ' ') return 5;
  if (c >= '0' && c <= '9') return 4;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'F')) return 3;
  if (c >= 'G' && c <= 'Z') return 2;
  if (c > ' ' && c < 0x7F) return 1;
  return 0;
}

/// The position of the byte least likely to be met in a text: the rarest in
/// the pattern, among those the least common.
std::size_t RarestPosition(const Byte* p, std::size_t m) {
  constexpr std::size_t kCountedByPairs = 16;
  std::array<std::uint16_t, 256> table;
  if (m > kCountedByPairs) {
    table.fill(0);
    for (std::size_t i = 0; i < m; ++i) ++table[p[i]];
  }
  const auto count = [&](std::size_t at) {
    if (m > kCountedByPairs) return std::size_t{table[p[at]]};
    return static_cast<std::size_t>(std::count(p, p + m, p[at]));
  };
  std::size_t best = 0;
  std::size_t best_count = count(0);
  for (std::size_t i = 1; i < m; ++i) {
    const std::size_t c = count(i);
    if (c < best_count || (c == best_count && Commonness(p[i]) < Commonness(p[best]))) {
      best = i;
      best_count = c;
    }
  }
  return best;
}

}  // namespace

PatternSearch::PatternSearch(std::string_view pattern) : pattern_(pattern) {
  const std::size_t m = pattern.size();
  if (m == 0) return;
  const auto* p = reinterpret_cast<const Byte*>(pattern.data());
  suffix_ = CriticalFactorization(p, m, period_);
  periodic_ = suffix_ + period_ <= m && std::memcmp(p, p + period_, suffix_) == 0;
  if (!periodic_) period_ = std::max(suffix_, m - suffix_) + 1;
  anchor_ = RarestPosition(p, m);
  if (m >= kShiftMinimum) {
    // The move for a piece is how far its last occurrence in the pattern
    // ends before the pattern's end; a piece (or its hash) that does not
    // occur moves the window past it.
    shift_.assign(std::size_t{1} << kShiftBits, static_cast<std::uint16_t>(m - kShiftPiece + 1));
    for (std::size_t end = kShiftPiece; end <= m; ++end) {
      shift_[ShiftSlot(p + end - kShiftPiece)] = static_cast<std::uint16_t>(m - end);
    }
  }
}

std::size_t PatternSearch::Find(std::string_view text, std::size_t from) const {
  const std::size_t n = text.size();
  const std::size_t m = pattern_.size();
  if (m == 0) return from < n ? from : kNotFound;
  if (m > n || from > n - m) return kNotFound;
  const auto* t = reinterpret_cast<const Byte*>(text.data());
  if (m == 1) {
    const void* hit = std::memchr(t + from, pattern_[0], n - from);
    return hit == nullptr ? kNotFound : static_cast<std::size_t>(static_cast<const Byte*>(hit) - t);
  }
  return TwoWay(t, n - m, from);
}

// The Two-Way search over windows j = from .. last. Where it holds nothing
// in memory, two tests first pass over windows that cannot match: the
// rarest byte must be in its place (else the window moves to the next
// place where it is), and the 8-byte piece at the window's end must occur
// in the pattern where the window would put it. Each costs constant work
// per window passed over, or a memchr over the bytes passed, so the search
// stays linear in the text.
std::size_t PatternSearch::TwoWay(const Byte* t, std::size_t last, std::size_t from) const {
  const auto* p = reinterpret_cast<const Byte*>(pattern_.data());
  const std::size_t m = pattern_.size();
  const Byte anchor = p[anchor_];
  std::size_t memory = 0;
  std::size_t j = from;
  while (j <= last) {
    if (memory == 0) {
      if (t[j + anchor_] != anchor) {
        const void* hit = std::memchr(t + j + anchor_ + 1, anchor, last - j);
        if (hit == nullptr) return kNotFound;
        j = static_cast<std::size_t>(static_cast<const Byte*>(hit) - t) - anchor_;
      }
      if (!shift_.empty()) {
        const std::size_t shift = shift_[ShiftSlot(t + j + m - kShiftPiece)];
        if (shift != 0) {
          j += shift;
          continue;
        }
      }
    }
    // The right part, from where the memory ends.
    const std::size_t right = std::max(suffix_, memory);
    const std::size_t i = right + EqualAhead(p + right, t + j + right, m - right);
    if (i < m) {
      j += i - suffix_ + 1;
      memory = 0;
      continue;
    }
    // The left part, down to where the memory starts.
    const std::size_t left = suffix_ > memory ? suffix_ - memory : 0;
    if (EqualBehind(p + memory, t + j + memory, left) == left) return j;
    j += period_;
    if (periodic_) memory = m - period_;
  }
  return kNotFound;
}

}  // namespace brindle4
