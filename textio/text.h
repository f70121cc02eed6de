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
#include <cstring>
#include <string_view>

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

namespace text_detail {

/// Copies `bytes`, at most a short text's worth, in fixed-size pieces that
/// compile to plain moves: for a few dozen bytes a call of memcpy costs
/// more than the copy.
inline void CopyShort(char* to, std::string_view bytes) {
  const char* from = bytes.data();
  const std::size_t n = bytes.size();
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);  // may overlap the piece before
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace text_detail

class Text {
 public:
  static constexpr std::size_t kMaxLength = 32767;

  /// The empty text. (Not defaulted: that would zero the whole text
  /// wherever one is made empty.)
  Text() noexcept {}
  /// A text holding `head` followed by `tail`, stored in `space`. Raises 5
  /// for more than kMaxLength bytes and 14 when the space has no room.
  Text(TextSpace& space, std::string_view head, std::string_view tail = {}) {
    Store(space, head, tail);
  }

  Text(const Text& other) {
    if (other.space_ != nullptr) Store(*other.space_, other.view(), {});
  }
  Text& operator=(const Text& other);
  Text(Text&& other) noexcept { StealFrom(other); }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      Release();
      StealFrom(other);
    }
    return *this;
  }
  ~Text() { Release(); }

  std::string_view view() const { return {data(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The space the bytes live in; null for the empty text.
  TextSpace* space() const { return space_; }

 private:
  /// Texts up to this long (codes, the records of a usual dump, load
  /// lines) keep their bytes in the text itself, longer ones on the heap.
  /// Either way the bytes count against the space alike.
  static constexpr std::size_t kInline = 80;

  bool IsInline() const { return size_ <= kInline; }
  const char* data() const { return IsInline() ? inline_ : heap_; }

  /// Stores `head` and `tail` in this empty text.
  void Store(TextSpace& space, std::string_view head, std::string_view tail) {
    const std::size_t size = head.size() + tail.size();
    if (size == 0) return;
    if (size > kInline) {
      StoreLong(space, head, tail);
      return;
    }
    space.Take(size);
    text_detail::CopyShort(inline_, head);
    text_detail::CopyShort(inline_ + head.size(), tail);
    space_ = &space;
    size_ = size;
  }
  /// Store for a text kept on the heap.
  void StoreLong(TextSpace& space, std::string_view head, std::string_view tail);

  /// Takes over the bytes of `other`, leaving it empty.
  void StealFrom(Text& other) noexcept {
    space_ = other.space_;
    size_ = other.size_;
    if (other.IsInline()) {
      text_detail::CopyShort(inline_, {other.inline_, other.size_});
    } else {
      heap_ = other.heap_;
    }
    other.space_ = nullptr;
    other.size_ = 0;
  }

  void Release() {
    if (space_ != nullptr) space_->Give(size_);
    if (!IsInline()) delete[] heap_;
    space_ = nullptr;
    size_ = 0;
  }

  TextSpace* space_ = nullptr;
  std::size_t size_ = 0;
  union {
    char inline_[kInline];
    char* heap_;
  };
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
