// The search behind FindFrom, for a pattern looked for in many texts, as a
// channel code is in the scan records.
//
// PatternSearch prepares a pattern once and never changes after; its search
// takes time linear in the text, whatever its bytes. A pattern of 1 to 8
// bytes is compared whole in a word where its first and last bytes are,
// found 8 places at a time. A longer one takes the Two-Way algorithm of
// Crochemore and Perrin; before each of its steps the window moves past
// places that cannot match: by memchr to the pattern's rarest byte while
// that moves it far, then by a Horspool table keyed by a hash of its last
// bytes, and by its first and last bytes where the table moves it little.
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

 private:
  double FillTable(const unsigned char* p, std::size_t m, std::size_t q, double kinds);
  std::uint64_t Ends(const unsigned char* at) const;
  std::size_t FindShort(const unsigned char* text, std::size_t size, std::size_t from) const;
  std::size_t FindLong(const unsigned char* text, std::size_t size, std::size_t from) const;

  std::string_view pattern_;
  std::uint64_t first_ = 0;  ///< the pattern's first byte, in each byte of a word
  std::uint64_t last_ = 0;   ///< its last byte, likewise
  std::uint64_t word_ = 0;   ///< a short pattern's bytes as a word
  std::uint64_t mask_ = 0;   ///< the mask of those bytes
  // A long pattern: the critical factorization, the rarest byte, the table.
  std::size_t suffix_ = 0;     ///< the critical position
  std::size_t period_ = 1;     ///< the pattern's period, or the shift used when it has none short
  bool periodic_ = false;      ///< whether the left part repeats at the period
  std::size_t rare_ = 0;       ///< the place of the pattern's rarest byte (the last of them)
  std::uint64_t gram_ = 0;     ///< the mask of a window's last bytes that key the table
  std::uint64_t end_key_ = 0;  ///< the pattern's own last bytes, masked by gram_
  std::size_t stride_ = 0;     ///< the move of a window whose last bytes are not in it
  std::size_t end_shift_ = 0;  ///< the move of one that hashes as its end, not in memory
  std::vector<std::uint16_t> shift_;  ///< how far a window moves, by the hash of its last bytes
};

}  // namespace brindle4
