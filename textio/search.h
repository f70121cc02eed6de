// The search behind FindFrom, for a pattern looked for in many texts, as a
// channel code is in the scan records.
//
// PatternSearch prepares a pattern once: its critical factorization for the
// Two-Way search of Crochemore and Perrin, which finds the first occurrence
// in time linear in the text whatever the bytes, with no table; the
// pattern's rarest byte and rarest pair of bytes; and, for a long pattern, a
// table of how far the window may move for each 8-byte piece of text at its
// end. These only let the search pass over windows that cannot match, and
// only where the Two-Way search holds nothing in memory, so they keep its
// bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brindle4 {

class PatternSearch {
 public:
  static constexpr std::size_t kNotFound = std::string_view::npos;

  /// Prepares `pattern`, whose bytes must outlive the search.
  explicit PatternSearch(std::string_view pattern);

  /// The first position (from 0) at or after `from` where the pattern
  /// occurs in `text`, or kNotFound. The empty pattern occurs at `from`
  /// when a byte of the text is there, as FindFrom has it. With `windows`,
  /// also tells how many windows the search looked at.
  std::size_t Find(std::string_view text, std::size_t from = 0,
                   std::size_t* windows = nullptr) const;

  std::string_view pattern() const { return pattern_; }

 private:
  friend class TextSketch;
  static constexpr std::size_t kSketchPieces = 8;
  /// Hashes of the pattern's rarest 8-byte pieces, worked out on first use.
  struct SketchPieces {
    std::array<std::uint64_t, kSketchPieces> hashes{};
    std::size_t count = 0;
    bool made = false;
  };

  std::size_t TwoWay(const unsigned char* text, std::size_t last, std::size_t from,
                     std::size_t& windows) const;
  const SketchPieces& Pieces() const;

  std::string_view pattern_;
  std::size_t suffix_ = 0;  ///< the critical position
  std::size_t period_ = 1;  ///< the pattern's period, or the shift used when it has none short
  bool periodic_ = false;   ///< whether the left part repeats at the period
  std::size_t anchor_ = 0;  ///< position of the rarest byte
  /// Position of the rarest pair of adjacent bytes, worked out on first use.
  mutable std::size_t pair_ = kNotFound;
  std::vector<std::uint16_t> shift_;  ///< by 8-byte piece at the window's end; empty when short
  mutable SketchPieces pieces_;
};

/// The 8-byte pieces of a text, as bits of a set: a text whose sketch lacks
/// one of a pattern's rarest pieces cannot hold the pattern. Made once per
/// text, for the patterns of kMinPattern bytes or more searched in it;
/// where a text repeats itself, as crafted records do, its set is small and
/// a pattern that breaks the repetition has a piece outside it.
class TextSketch {
 public:
  static constexpr std::size_t kMinPattern = 64;

  /// A sketch that holds every piece: nothing is passed over.
  TextSketch() = default;
  explicit TextSketch(std::string_view text);

  /// False only when the text cannot hold the search's pattern.
  bool MayHold(const PatternSearch& search) const;

  bool made() const { return made_; }

 private:
  std::vector<std::uint64_t> bits_;
  unsigned drop_ = 64;  ///< a piece's bit is its hash shifted right by this
  bool made_ = false;
};

}  // namespace brindle4
