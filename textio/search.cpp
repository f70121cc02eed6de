#include "textio/search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace brindle4 {

namespace {

using Byte = unsigned char;

/// Patterns up to this long are compared whole in a word.
constexpr std::size_t kShortest = 8;
/// The Horspool table has 2^kSlotBits slots.
constexpr unsigned kSlotBits = 11;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

std::uint64_t Load64(const Byte* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

/// A word whose first (`first`) or last `n` bytes (0 to 8), in memory, are
/// 0xFF and the others 0.
std::uint64_t MaskOf(std::size_t n, bool first) {
  std::array<Byte, 8> bytes{};
  std::memset(bytes.data() + (first ? 0 : 8 - n), 0xFF, n);
  return Load64(bytes.data());
}

/// The high bit of each byte of `word` that is 0 (the zero-byte test); also
/// of a byte 1 just above a byte 0 in the word's order, which the callers
/// compare as they do the others.
std::uint64_t ZeroBytes(std::uint64_t word) { return (word - kEachByte) & ~word & kHigh; }

/// The place (0 to 7, in memory order) of the first byte marked in `marks`.
std::size_t FirstMarked(std::uint64_t marks) {
  return static_cast<std::size_t>(kLittleEndian ? std::countr_zero(marks)
                                                : std::countl_zero(marks)) /
         8;
}

/// `marks` without the first byte marked.
std::uint64_t WithoutFirst(std::uint64_t marks) {
  return kLittleEndian ? marks & (marks - 1)
                       : marks & ~(std::uint64_t{1} << (63 - std::countl_zero(marks)));
}

/// The table slot of the bytes that `gram` leaves of `word`.
std::size_t Slot(std::uint64_t word, std::uint64_t gram) {
  return static_cast<std::size_t>(((word & gram) * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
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

}  // namespace

PatternSearch::PatternSearch(std::string_view pattern) : pattern_(pattern) {
  const std::size_t m = pattern.size();
  const auto* p = reinterpret_cast<const Byte*>(pattern.data());
  if (m == 0) return;
  first_ = kEachByte * p[0];
  last_ = kEachByte * p[m - 1];
  if (m <= kShortest) {
    std::memcpy(&word_, p, m);
    mask_ = MaskOf(m, true);
    return;
  }
  suffix_ = CriticalFactorization(p, m, period_);
  periodic_ = suffix_ + period_ <= m && std::memcmp(p, p + period_, suffix_) == 0;
  if (!periodic_) period_ = std::max(suffix_, m - suffix_) + 1;
  std::array<std::size_t, 256> count{};
  for (std::size_t i = 0; i < m; ++i) ++count[p[i]];
  rare_ = m - 1;
  for (std::size_t i = m; i-- > 0;) {
    if (count[p[i]] < count[p[rare_]]) rare_ = i;
  }
  // The table is keyed by the window's last q bytes: enough of them that
  // the pattern's own bytes make more keys than the table has slots (so
  // that few keys share a slot), at most 8 and a quarter of the pattern.
  const auto kinds = static_cast<std::size_t>(256 - std::count(count.begin(), count.end(), 0));
  std::size_t q = 1;
  for (std::size_t keys = kinds; keys < kSlots && q < std::min(m / 4, kShortest); keys *= kinds)
    ++q;
  gram_ = MaskOf(q, false);
  end_key_ = Load64(p + m - 8) & gram_;
  // A window whose last q bytes end at e in the pattern moves by m - 1 - e
  // for the last such e before the pattern's end; one whose bytes are not
  // in the pattern moves past them. Where they end the pattern, it stays.
  stride_ = m - q + 1;
  shift_.assign(kSlots, static_cast<std::uint16_t>(stride_));
  const auto key_at = [&](std::size_t end) {  // the q bytes before `end`
    std::array<Byte, 8> bytes{};
    std::memcpy(bytes.data() + 8 - q, p + end - q, q);
    return Slot(Load64(bytes.data()), gram_);
  };
  for (std::size_t end = q; end < m; ++end)
    shift_[key_at(end)] = static_cast<std::uint16_t>(m - end);
  end_shift_ = shift_[key_at(m)];
  shift_[key_at(m)] = 0;
}

std::size_t PatternSearch::Find(std::string_view text, std::size_t from) const {
  const std::size_t n = text.size();
  const std::size_t m = pattern_.size();
  if (m == 0) return from < n ? from : kNotFound;
  if (m > n || from > n - m) return kNotFound;
  const auto* t = reinterpret_cast<const Byte*>(text.data());
  return m <= kShortest ? FindShort(t, n, from) : FindLong(t, n, from);
}

// The marks (ZeroBytes) of the places among the 8 from `at` where the
// pattern's first and last bytes are.
std::uint64_t PatternSearch::Ends(const Byte* at) const {
  return ZeroBytes((Load64(at) ^ first_) | (Load64(at + pattern_.size() - 1) ^ last_));
}

// Eight places at a time: those where the pattern's first and last bytes
// are, and at each of them the whole pattern compared in a word (by memcmp
// where the word would pass the text's end). The last few places, where
// the look for the last byte would pass it, one at a time.
std::size_t PatternSearch::FindShort(const Byte* t, std::size_t n, std::size_t from) const {
  const auto* p = reinterpret_cast<const Byte*>(pattern_.data());
  const std::size_t m = pattern_.size();
  std::size_t at = from;
  for (; at + m + 7 <= n; at += 8) {
    for (std::uint64_t marks = Ends(t + at); marks != 0; marks = WithoutFirst(marks)) {
      const std::size_t place = at + FirstMarked(marks);
      if (place + 8 <= n ? ((Load64(t + place) ^ word_) & mask_) == 0
                         : std::memcmp(t + place, p, m) == 0) {
        return place;
      }
    }
  }
  for (; at + m <= n; ++at) {
    if (t[at] == p[0] && std::memcmp(t + at, p, m) == 0) return at;
  }
  return kNotFound;
}

// The Two-Way search over windows from `from` to the last. Where it holds
// nothing in memory, the window moves on to the next place where the
// pattern's rarest byte is, while that moves it far; then by the Horspool
// table while the hash of its last bytes says that the pattern cannot end
// there, on to the next place where the pattern's first and last bytes are
// when the table moves it less than a word; a window that ends in other
// bytes than the pattern but with the same hash moves as if the pattern's
// end were not in the table. Each costs constant work for each place passed
// over, so the search stays linear.
std::size_t PatternSearch::FindLong(const Byte* t, std::size_t n, std::size_t from) const {
  const auto* p = reinterpret_cast<const Byte*>(pattern_.data());
  const std::size_t m = pattern_.size();
  const std::size_t last = n - m;
  bool rare = true;  // whether the look for the rarest byte still moves far
  std::size_t memory = 0;
  std::size_t j = from;
  while (j <= last) {
    if (memory == 0) {
      if (rare) {
        const void* at = std::memchr(t + j + rare_, p[rare_], last - j + 1);
        if (at == nullptr) return kNotFound;
        const auto to = static_cast<std::size_t>(static_cast<const Byte*>(at) - t) - rare_;
        rare = to - j >= 8 * stride_;
        j = to;
      }
      std::size_t shift;
      while ((shift = shift_[Slot(Load64(t + j + m - 8), gram_)]) == stride_) {
        if ((j += stride_) > last) return kNotFound;
      }
      if (shift != 0 && shift < kShortest && j + shift + m + 7 <= n) {
        // A move of less than a word: on to the first of the next 8 places
        // where the pattern's first and last bytes are, or past them.
        const std::uint64_t marks = Ends(t + j + shift);
        j += shift + (marks != 0 ? FirstMarked(marks) : kShortest);
        continue;
      }
      if (shift != 0) {
        j += shift;
        continue;
      }
      if ((Load64(t + j + m - 8) & gram_) != end_key_) {
        j += end_shift_;
        continue;
      }
    }
    // The right part, from where the memory ends.
    const std::size_t right = std::max(suffix_, memory);
    const auto i =
        static_cast<std::size_t>(std::mismatch(p + right, p + m, t + j + right).first - p);
    if (i < m) {
      j += memory == 0 ? std::max(i - suffix_ + 1, end_shift_) : i - suffix_ + 1;
      memory = 0;
      continue;
    }
    // The left part, from where the memory starts.
    if (memory >= suffix_ || std::memcmp(p + memory, t + j + memory, suffix_ - memory) == 0)
      return j;
    j += period_;
    if (periodic_) memory = m - period_;
  }
  return kNotFound;
}

}  // namespace brindle4
