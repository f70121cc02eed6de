#include "textio/search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindle4 {

namespace {

using Byte = unsigned char;

/// A search whose first windows move on by less than this on the average
/// looks for the rarest pair of bytes instead of the rarest byte.
constexpr std::size_t kSlowWindows = 64;
constexpr std::size_t kSlowMove = 16;
/// Patterns from this long get the table of moves by 8-byte piece.
constexpr std::size_t kShiftMinimum = 32;
constexpr std::size_t kShiftPiece = 8;
constexpr unsigned kShiftBits = 13;

std::uint64_t Load64(const Byte* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

/// The hash of the 8-byte piece at `piece`; its top bits pick a slot.
std::uint64_t PieceHash(const Byte* piece) { return Load64(piece) * 0x9E3779B97F4A7C15u; }

std::size_t ShiftSlot(const Byte* piece) {
  return static_cast<std::size_t>(PieceHash(piece) >> (64 - kShiftBits));
}

/// The bounds of a sketch's set of bits.
constexpr std::size_t kSketchMinBits = 64;
constexpr std::size_t kSketchMaxBits = 16384;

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

/// How common each byte is in the texts this program reads: spaces, digits
/// and hexadecimal letters most, other letters less, other bytes least.
constexpr std::array<std::uint8_t, 256> kCommonness = [] {
  std::array<std::uint8_t, 256> commonness{};
  for (int c = 0x21; c < 0x7F; ++c) commonness[static_cast<std::size_t>(c)] = 1;
  for (int c = 'G'; c <= 'Z'; ++c) commonness[static_cast<std::size_t>(c)] = 2;
  for (int c = 'a'; c <= 'z'; ++c) commonness[static_cast<std::size_t>(c)] = 3;
  for (int c = 'A'; c <= 'F'; ++c) commonness[static_cast<std::size_t>(c)] = 3;
  for (int c = '0'; c <= '9'; ++c) commonness[static_cast<std::size_t>(c)] = 4;
  commonness[' '] = 5;
  return commonness;
}();

/// The position of the byte least likely to be met in a text: the first of
/// the rarest in the pattern, among those the least common.
std::size_t RarestPosition(const Byte* p, std::size_t m) {
  std::array<std::uint16_t, 256> counts{};
  for (std::size_t i = 0; i < m; ++i) ++counts[p[i]];
  std::size_t best = p[0];
  for (std::size_t c = 0; c < 256; ++c) {
    if (counts[c] == 0) continue;
    if (counts[c] < counts[best] ||
        (counts[c] == counts[best] && kCommonness[c] < kCommonness[best])) {
      best = c;
    }
  }
  return static_cast<std::size_t>(
      static_cast<const Byte*>(std::memchr(p, static_cast<int>(best), m)) - p);
}

/// The position of the pair of adjacent bytes least likely to be met in a
/// text: the first of the rarest pairs in the pattern (m >= 2), as far as
/// their hashes tell, among those the least common.
std::size_t RarestPairPosition(const Byte* p, std::size_t m) {
  constexpr unsigned kBits = 12;
  const auto slot = [p](std::size_t at) {
    const unsigned pair = static_cast<unsigned>(p[at]) << 8 | p[at + 1];
    return static_cast<std::size_t>((pair * 0x9E3779B1u) >> (32 - kBits));
  };
  std::vector<std::uint16_t> counts(std::size_t{1} << kBits, 0);
  for (std::size_t i = 0; i + 1 < m; ++i) {
    std::uint16_t& count = counts[slot(i)];
    if (count < 0xFFFF) ++count;
  }
  const auto commonness = [p](std::size_t at) {
    return kCommonness[p[at]] + kCommonness[p[at + 1]];
  };
  std::size_t best = 0;
  std::size_t best_count = counts[slot(0)];
  for (std::size_t i = 1; i + 1 < m; ++i) {
    const std::size_t count = counts[slot(i)];
    if (count < best_count || (count == best_count && commonness(i) < commonness(best))) {
      best = i;
      best_count = count;
    }
  }
  return best;
}

/// The first place x in [from, to] where `a` is followed by `b`, or
/// kNotFound; the byte after `to` must be in the text.
std::size_t NextPair(const Byte* t, std::size_t from, std::size_t to, Byte a, Byte b) {
  std::size_t x = from;
#if defined(__SSE2__)
  const __m128i want_a = _mm_set1_epi8(static_cast<char>(a));
  const __m128i want_b = _mm_set1_epi8(static_cast<char>(b));
  for (; x + 16 <= to + 1; x += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x + 1));
    const int hits = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(here, want_a), _mm_cmpeq_epi8(next, want_b)));
    if (hits != 0)
      return x + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
  }
#endif
  for (; x <= to; ++x) {
    if (t[x] == a && t[x + 1] == b) return x;
  }
  return PatternSearch::kNotFound;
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

std::size_t PatternSearch::Find(std::string_view text, std::size_t from,
                                std::size_t* windows) const {
  const std::size_t n = text.size();
  const std::size_t m = pattern_.size();
  if (m == 0) return from < n ? from : kNotFound;
  if (m > n || from > n - m) return kNotFound;
  const auto* t = reinterpret_cast<const Byte*>(text.data());
  if (m == 1) {
    const void* hit = std::memchr(t + from, pattern_[0], n - from);
    return hit == nullptr ? kNotFound : static_cast<std::size_t>(static_cast<const Byte*>(hit) - t);
  }
  std::size_t looked = 0;
  const std::size_t found = TwoWay(t, n - m, from, looked);
  if (windows != nullptr) *windows = looked;
  return found;
}

// The Two-Way search over windows j = from .. last. Where it holds nothing
// in memory, tests first pass over windows that cannot match: the rarest
// byte must be in its place (else the window moves to the next place where
// it is, found by memchr; when the first windows move on slowly, the rarest
// pair of bytes is looked for instead), and the 8-byte piece at the window's
// end must occur in the pattern where the window would put it. Each costs
// constant work per window passed over, or a scan of the bytes passed, so
// the search stays linear in the text.
std::size_t PatternSearch::TwoWay(const Byte* t, std::size_t last, std::size_t from,
                                  std::size_t& windows) const {
  const auto* p = reinterpret_cast<const Byte*>(pattern_.data());
  const std::size_t m = pattern_.size();
  const Byte anchor = p[anchor_];
  bool by_pairs = false;
  std::size_t pair = 0;
  Byte pair_first = 0;
  Byte pair_second = 0;
  std::size_t memory = 0;
  std::size_t j = from;
  while (j <= last) {
    if (memory == 0) {
      if (by_pairs) {
        if (t[j + pair] != pair_first || t[j + pair + 1] != pair_second) {
          const std::size_t at = NextPair(t, j + pair + 1, last + pair, pair_first, pair_second);
          if (at == kNotFound) return kNotFound;
          j = at - pair;
        }
      } else if (t[j + anchor_] != anchor) {
        const void* hit = std::memchr(t + j + anchor_ + 1, anchor, last - j);
        if (hit == nullptr) return kNotFound;
        j = static_cast<std::size_t>(static_cast<const Byte*>(hit) - t) - anchor_;
      }
      if (++windows == kSlowWindows && j - from < kSlowWindows * kSlowMove) {
        if (pair_ == kNotFound) pair_ = RarestPairPosition(p, m);
        pair = pair_;
        pair_first = p[pair];
        pair_second = p[pair + 1];
        by_pairs = true;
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

const PatternSearch::SketchPieces& PatternSearch::Pieces() const {
  if (pieces_.made) return pieces_;
  pieces_.made = true;
  const std::size_t m = pattern_.size();
  if (m < kShiftPiece) return pieces_;
  const auto* p = reinterpret_cast<const Byte*>(pattern_.data());
  // The rarest pieces (as far as their hashes tell) of each eighth of the
  // pattern, and its ends: where a repetition breaks, a piece occurs once.
  constexpr unsigned kBits = 12;
  std::vector<std::uint16_t> counts(std::size_t{1} << kBits, 0);
  const std::size_t starts = m - kShiftPiece + 1;
  for (std::size_t i = 0; i < starts; ++i) {
    std::uint16_t& c = counts[static_cast<std::size_t>(PieceHash(p + i) >> (64 - kBits))];
    if (c < 0xFFFF) ++c;
  }
  const auto add = [&](std::uint64_t hash) {
    const auto end = pieces_.hashes.begin() + static_cast<std::ptrdiff_t>(pieces_.count);
    if (pieces_.count < kSketchPieces && std::find(pieces_.hashes.begin(), end, hash) == end) {
      pieces_.hashes[pieces_.count++] = hash;
    }
  };
  for (std::size_t part = 0; part < kSketchPieces; ++part) {
    std::uint16_t fewest = 0xFFFF;
    std::uint64_t rarest = 0;
    for (std::size_t i = starts * part / kSketchPieces; i < starts * (part + 1) / kSketchPieces;
         ++i) {
      const std::uint64_t hash = PieceHash(p + i);
      const std::uint16_t c = counts[static_cast<std::size_t>(hash >> (64 - kBits))];
      if (c < fewest) {
        fewest = c;
        rarest = hash;
        if (c == 1) break;
      }
    }
    if (fewest != 0xFFFF) add(rarest);
  }
  add(PieceHash(p));
  add(PieceHash(p + starts - 1));
  return pieces_;
}

TextSketch::TextSketch(std::string_view text) : made_(true) {
  if (text.size() < kShiftPiece) return;  // holds no piece; bits_ stays empty
  const std::size_t pieces = text.size() - kShiftPiece + 1;
  std::size_t bits = kSketchMinBits;
  unsigned log2 = 6;
  while (bits < 8 * pieces && bits < kSketchMaxBits) {
    bits *= 2;
    ++log2;
  }
  drop_ = 64 - log2;
  bits_.assign(bits / 64, 0);
  const auto* t = reinterpret_cast<const Byte*>(text.data());
  const unsigned drop = drop_;
  std::uint64_t* words = bits_.data();
  for (std::size_t i = 0; i < pieces; ++i) {
    const auto bit = static_cast<std::size_t>(PieceHash(t + i) >> drop);
    words[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool TextSketch::MayHold(const PatternSearch& search) const {
  if (!made_ || search.pattern().size() < kMinPattern) return true;
  if (bits_.empty()) return false;  // a text shorter than a piece holds no long pattern
  const PatternSearch::SketchPieces& pieces = search.Pieces();
  for (std::size_t i = 0; i < pieces.count; ++i) {
    const auto bit = static_cast<std::size_t>(pieces.hashes[i] >> drop_);
    if ((bits_[bit / 64] >> (bit % 64) & 1) == 0) return false;
  }
  return true;
}

}  // namespace brindle4
