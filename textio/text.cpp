#include "textio/text.h"

#include <algorithm>
#include <vector>

#include "platform/failure.h"

namespace brindle4 {

void TextSpace::Take(std::size_t bytes) {
  ++texts_taken_;
  if (refuse_countdown_ != 0 && --refuse_countdown_ == 0) {
    throw Failure(failure::kOutOfStringSpace);
  }
  if (bytes > capacity_ - used_) throw Failure(failure::kOutOfStringSpace);
  used_ += bytes;
}

Text::Text(TextSpace& space, std::string_view head, std::string_view tail) {
  const std::size_t size = head.size() + tail.size();
  if (size > kMaxLength) throw Failure(failure::kIllegalFunctionCall);
  if (size == 0) return;
  space.Take(size);
  try {
    bytes_ = std::make_unique_for_overwrite<char[]>(size);
  } catch (const std::bad_alloc&) {
    space.Give(size);
    throw Failure(failure::kOutOfStringSpace);
  }
  std::copy(head.begin(), head.end(), bytes_.get());
  std::copy(tail.begin(), tail.end(), bytes_.get() + head.size());
  space_ = &space;
  size_ = size;
}

Text::Text(const Text& other) : Text() {
  if (other.space_ != nullptr) *this = Text(*other.space_, other.view());
}

Text& Text::operator=(const Text& other) {
  if (this != &other) *this = Text(other);
  return *this;
}

Text::Text(Text&& other) noexcept
    : space_(other.space_), bytes_(std::move(other.bytes_)), size_(other.size_) {
  other.space_ = nullptr;
  other.size_ = 0;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    Release();
    space_ = other.space_;
    bytes_ = std::move(other.bytes_);
    size_ = other.size_;
    other.space_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

Text::~Text() { Release(); }

void Text::Release() {
  if (space_ != nullptr) space_->Give(size_);
  space_ = nullptr;
  bytes_.reset();
  size_ = 0;
}

namespace {

// A text of `bytes` in the space of whichever source text has one; the
// empty text needs none.
Text Make(std::string_view bytes, const Text& a, const Text& b) {
  if (bytes.empty()) return Text();
  TextSpace* space = a.space() != nullptr ? a.space() : b.space();
  return Text(*space, bytes);
}

// Knuth-Morris-Pratt search, linear in the text and the pattern whatever
// their bytes: the first position at or after `from` (0-based), or npos.
std::size_t FindLinear(std::string_view text, std::string_view pattern, std::size_t from) {
  std::vector<std::size_t> border(pattern.size(), 0);
  for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = border[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    border[i] = k;
  }
  for (std::size_t i = from, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != pattern[k]) k = border[k - 1];
    if (text[i] == pattern[k]) ++k;
    if (k == pattern.size()) return i + 1 - k;
  }
  return std::string_view::npos;
}

// Up to this pattern length the library's search, which looks for the first
// byte and compares the rest, costs at most this many compares per byte of
// text; longer patterns go to the linear search.
constexpr std::size_t kShortPattern = 8;

}  // namespace

Text SubstringAt(const Text& text, int start, int length) {
  if (length < 0 || start < 1) throw Failure(failure::kIllegalFunctionCall);
  if (start == 1) return PrefixOf(text, length);
  const int rest = static_cast<int>(text.size()) - start + 1;
  if (rest <= 0) return Text();
  return Make(text.view().substr(start - 1, std::min(length, rest)), text, text);
}

Text PrefixOf(const Text& text, int count) {
  if (count < 0) throw Failure(failure::kIllegalFunctionCall);
  if (static_cast<std::size_t>(count) >= text.size()) return text;
  return Make(text.view().substr(0, count), text, text);
}

int FindFrom(int start, const Text& text, const Text& pattern) {
  if (start < 1) throw Failure(failure::kIllegalFunctionCall);
  const std::size_t n = text.size();
  const std::size_t m = pattern.size();
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (n == 0) return 0;
  if (m == 0) return from < n ? start : 0;
  if (m > n || from > n - m) return 0;
  const std::size_t found = m <= kShortPattern ? text.view().find(pattern.view(), from)
                                               : FindLinear(text.view(), pattern.view(), from);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

int FirstCharCode(const Text& text) {
  if (text.empty()) throw Failure(failure::kIllegalFunctionCall);
  return static_cast<unsigned char>(text.view()[0]);
}

Text JoinTexts(const Text& left, const Text& right) {
  const std::size_t size = left.size() + right.size();
  if (size > Text::kMaxLength) throw Failure(failure::kIllegalFunctionCall);
  if (right.empty()) return left;
  if (left.empty()) return right;
  return Text(*left.space(), left.view(), right.view());
}

bool TextsEqual(const Text& left, const Text& right) { return left.view() == right.view(); }

}  // namespace brindle4
