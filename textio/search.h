// The search behind FindFrom, for a pattern looked for in many texts, as a
// channel code is in the scan records.
//
// PatternSearch prepares a pattern once: its critical factorization for the
// Two-Way search of Crochemore and Perrin, which finds the first occurrence
// in time linear in the text whatever the bytes, with no table; the
// pattern's rarest byte; and, for a long pattern, a table of how far the
// window may move for each 8-byte piece of text at its end. The last two
// only let the search pass over windows that cannot match, and only where
// the Two-Way search holds nothing in memory, so they keep its bound.
#pragma once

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
  /// when a byte of the text is there, as FindFrom has it.
  std::size_t Find(std::string_view text, std::size_t from = 0) const;

  std::string_view pattern() const { return pattern_; }

 private:
  std::size_t TwoWay(const unsigned char* text, std::size_t last, std::size_t from) const;

  std::string_view pattern_;
  std::size_t suffix_ = 0;  ///< the critical position
  std::size_t period_ = 1;  ///< the pattern's period, or the shift used when it has none short
  bool periodic_ = false;   ///< whether the left part repeats at the period
  std::size_t anchor_ = 0;  ///< position of the rarest byte
  std::vector<std::uint16_t> shift_;  ///< by 8-byte piece at the window's end; empty when short
};

}  // namespace brindle4
