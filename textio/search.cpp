#include "textio/search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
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

/// A word whose first (`first`) or last `n` bytes in memory are 0xFF, the rest 0.
std::uint64_t MaskOf(std::size_t n, bool first) {
  std::array<Byte, 8> bytes{};
  std::memset(bytes.data() + (first ? 0 : 8 - n), 0xFF, n);
  return Load64(bytes.data());
}

/// The high bit of each byte of `word` that is 0; also of a byte 1 just above
/// a byte 0 in the word's order, which the callers compare as the others.
std::uint64_t ZeroBytes(std::uint64_t word) { return (word - kEachByte) & ~word & kHigh; }

/// The place (0 to 7, in memory order) of the first byte marked in `marks`.
std::size_t FirstMarked(std::uint64_t marks) {
  const int bits = kLittleEndian ? std::countr_zero(marks) : std::countl_zero(marks);
  return static_cast<std::size_t>(bits) / 8;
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
      } else if (a != b) {
        max_suffix = j++;
        k = q = 1;
      } else if (k != q) {
        ++k;
      } else {
        j += q;
        k = 1;
      }
    }
    suffix_period = q;
    return max_suffix + 1;
  };
  std::size_t forward_period = 1;
  std::size_t reversed_period = 1;
  const std::size_t forward = maximal_suffix(false, forward_period);
  const std::size_t reversed = maximal_suffix(true, reversed_period);
  period = reversed < forward ? forward_period : reversed_period;
  return std::max(forward, reversed);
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
  for (std::size_t i = m; i-- > 0;) rare_ = count[p[i]] < count[p[rare_]] ? i : rare_;
  // The table is keyed by the window's last q bytes (1 to 8): the q under
  // which a window of random bytes of the pattern's kinds moves farthest,
  // tried from 1 on while the move grows, on the last kSlots bytes at most.
  const double kinds = static_cast<double>(256 - std::count(count.begin(), count.end(), 0));
  const std::size_t tail = std::min(m, kSlots);
  double farthest = 0;
  std::size_t best = 1;
  for (std::size_t q = 1; q <= kShortest; ++q) {
    const double mean = FillTable(p + m - tail, tail, q, kinds);
    if (mean <= farthest) break;
    farthest = mean;
    best = q;
  }
  FillTable(p, m, best, kinds);
}

// A window whose last q bytes end at e in the pattern moves by m - 1 - e for
// the last such e before its end, else past them; where they end it, by 0.
// Returns the mean move of a window of random bytes of `kinds` kinds.
double PatternSearch::FillTable(const Byte* p, std::size_t m, std::size_t q, double kinds) {
  gram_ = MaskOf(q, false);
  end_key_ = Load64(p + m - 8) & gram_;
  stride_ = m - q + 1;
  shift_.assign(kSlots, static_cast<std::uint16_t>(stride_));
  const auto key_at = [&](std::size_t end) {  // the q bytes before `end`
    std::array<Byte, 8> bytes{};
    if (end >= 8) return Slot(Load64(p + end - 8), gram_);
    std::memcpy(bytes.data() + 8 - q, p + end - q, q);
    return Slot(Load64(bytes.data()), gram_);
  };
  std::size_t held = 0;   // the slots that the pattern's keys hold, and their moves
  std::size_t moved = 0;  // (less those overwritten, modulo 2^64)
  const auto set = [&](std::size_t slot, std::size_t shift) {
    if (shift_[slot] == stride_) ++held;
    moved += shift - (shift_[slot] == stride_ ? 0 : shift_[slot]);
    shift_[slot] = static_cast<std::uint16_t>(shift);
  };
  for (std::size_t end = q; end < m; ++end) set(key_at(end), m - end);
  end_shift_ = shift_[key_at(m)];
  set(key_at(m), 0);
  const double keys = std::pow(kinds, static_cast<double>(q));
  const double absent = std::max(keys - static_cast<double>(held), 0.0);
  return (absent * static_cast<double>(stride_) + static_cast<double>(moved)) / keys;
}

std::size_t PatternSearch::Find(std::string_view text, std::size_t from) const {
  const std::size_t n = text.size();
  const std::size_t m = pattern_.size();
  if (m == 0) return from < n ? from : kNotFound;
  if (m > n || from > n - m) return kNotFound;
  const auto* t = reinterpret_cast<const Byte*>(text.data());
  return m <= kShortest ? FindShort(t, n, from) : FindLong(t, n, from);
}

// The marks (ZeroBytes) of the 8 places from `at` with the pattern's ends.
std::uint64_t PatternSearch::Ends(const Byte* at) const {
  return ZeroBytes((Load64(at) ^ first_) | (Load64(at + pattern_.size() - 1) ^ last_));
}

// Eight places at a time: where the pattern's first and last bytes are, the
// whole pattern compared in a word (by memcmp where that passes the text's
// end). The last few places, where the last byte would pass it, one by one.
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
// nothing in memory, the window first moves to the next place of the
// pattern's rarest byte, while that moves it far; then by the table, and by
// the first and last bytes where the table moves it less than a word; one
// that only hashes like the pattern's end moves as if the end were not in
// the table. Each costs constant work per place passed over: linear.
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
        // On by the next 8 places' first and last bytes.
        const std::uint64_t marks = Ends(t + j + shift);
        shift += marks != 0 ? FirstMarked(marks) : kShortest;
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
