// Text: the program's byte string. A text holds 0 to 32767 bytes of any
// value, with no terminator and no character set; positions count from 1.
// Texts are values: a copy has bytes of its own. The bytes of every text are
// counted against one TextSpace of fixed capacity, and a text that does not
// fit raises 14 "Out of string space". The empty text takes no room.
//
// The primitives below cut, search, join and compare texts; they raise 5
// "Illegal function call" for an argument outside their domain.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

namespace brindle4 {

/// The room all texts of a run live in: a limit on the bytes held, not
/// memory taken up front.
class TextSpace {
 public:
  /// Enough for every text a run can need at its largest: 80 records and
  /// 56 codes of 32766 bytes each, with the intermediates of a load line.
  static constexpr std::size_t kDefaultCapacity = std::size_t{8} << 20;

  explicit TextSpace(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}
  TextSpace(const TextSpace&) = delete;
  TextSpace& operator=(const TextSpace&) = delete;

  std::size_t capacity() const { return capacity_; }
  std::size_t used() const { return used_; }

  /// How many texts the space has been asked to hold so far.
  std::size_t texts_taken() const { return texts_taken_; }
  /// Test seam: the `n`th text stored from now on (1: the next) is refused
  /// with 14, as by a full space; 0 refuses none.
  void RefuseText(std::size_t n) { refuse_countdown_ = n; }

 private:
  friend class Text;
  /// Counts `bytes` more as held; raises 14 when they do not fit.
  void Take(std::size_t bytes);
  void Give(std::size_t bytes) { used_ -= bytes; }

  std::size_t capacity_;
  std::size_t used_ = 0;
  std::size_t texts_taken_ = 0;
  std::size_t refuse_countdown_ = 0;
};

class Text {
 public:
  static constexpr std::size_t kMaxLength = 32767;

  /// The empty text.
  Text() = default;
  /// A text holding `head` followed by `tail`, stored in `space`. Raises 5
  /// for more than kMaxLength bytes and 14 when the space has no room.
  Text(TextSpace& space, std::string_view head, std::string_view tail = {});

  Text(const Text& other);
  Text& operator=(const Text& other);
  Text(Text&& other) noexcept
      : space_(std::exchange(other.space_, nullptr)),
        bytes_(std::move(other.bytes_)),
        size_(std::exchange(other.size_, 0)) {}
  Text& operator=(Text&& other) noexcept;
  ~Text() { Release(); }

  std::string_view view() const { return {bytes_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The space the bytes live in; null for the empty text.
  TextSpace* space() const { return space_; }

 private:
  /// Gives the bytes back to the space, leaving the text empty.
  void Release() noexcept;

  TextSpace* space_ = nullptr;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

/// The `length` bytes from position `start` on, fewer where the text ends
/// first; empty when `start` lies beyond the text. Raises 5 for a negative
/// length or a start below 1.
Text SubstringAt(const Text& text, int start, int length);

/// The first `count` bytes, the whole text when it is shorter. Raises 5 for
/// a negative count.
Text PrefixOf(const Text& text, int count);

/// The position of the first occurrence of `pattern` in `text` at or after
/// `start`, or 0. An empty pattern is found at `start` in a non-empty text
/// of at least `start` bytes; nothing is found in the empty text. Raises 5
/// for a start below 1.
int FindFrom(int start, const Text& text, const Text& pattern);

/// The value 0..255 of the first byte. Raises 5 for the empty text.
int FirstCharCode(const Text& text);

/// `left` followed by `right`. Raises 5 when the result would exceed
/// 32767 bytes.
Text JoinTexts(const Text& left, const Text& right);

/// Whether the texts have the same length and the same bytes.
bool TextsEqual(const Text& left, const Text& right);

}  // namespace brindle4
