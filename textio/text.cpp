/*
 * Holds byte strings whose storage is charged to a TextSpace, and builds the substring, search and
 * join operations on them. A nonempty text charges its size when built and gives it back on
 * release; a copy charges again, while a move hands the charge over. An empty text has no space,
 * so code that needs one must first find a nonempty operand.
 */
#include "textio/text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/failure.h"
#include "textio/search.h"

namespace brindle4 {

void TextSpace::Take(std::size_t bytes) {
  ++texts_taken_;
  // A nonzero countdown refuses the call that brings it to 0, even if room remains; at 0 it is
  // off.
  if (refuse_countdown_ != 0 && --refuse_countdown_ == 0) {
    throw Failure(failure::kOutOfStringSpace);
  }
  // Subtracting from the capacity avoids the overflow that adding `bytes` to `used_` could cause.
  if (bytes > capacity_ - used_) throw Failure(failure::kOutOfStringSpace);
  used_ += bytes;
}

Text::Text(TextSpace& space, std::string_view head, std::string_view tail) {
  const std::size_t size = head.size() + tail.size();
  if (size == 0) return;
  if (size > kMaxLength) throw Failure(failure::kIllegalFunctionCall);
  space.Take(size);
  try {
    bytes_.reset(new char[size]);
  } catch (const std::bad_alloc&) {
    // The destructor does not run for a constructor that throws, so the charge is returned here.
    space.Give(size);
    throw Failure(failure::kOutOfStringSpace);
  }
  if (!head.empty()) std::memcpy(bytes_.get(), head.data(), head.size());
  if (!tail.empty()) std::memcpy(bytes_.get() + head.size(), tail.data(), tail.size());
  space_ = &space;
  size_ = size;
}

Text::Text(const Text& other) {
  if (other.space_ != nullptr) *this = Text(*other.space_, other.view());
}

Text& Text::operator=(const Text& other) {
  // The copy is built before the old bytes are released, so a failure leaves this text unchanged,
  // but both must fit in the space for a moment.
  if (this != &other) *this = Text(other);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    Release();
    space_ = std::exchange(other.space_, nullptr);
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void Text::Release() noexcept {
  if (space_ != nullptr) space_->Give(size_);
  bytes_.reset();
  space_ = nullptr;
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

}  // namespace

Text SubstringAt(const Text& text, int start, int length) {
  if (length < 0 || start < 1) throw Failure(failure::kIllegalFunctionCall);
  if (start == 1) return PrefixOf(text, length);
  // For "abcabc" with start 5 and length 4, `rest` is 2 and the result is "bc".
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
  if (text.empty()) return 0;
  const std::size_t found =
      PatternSearch(pattern.view()).Find(text.view(), static_cast<std::size_t>(start) - 1);
  return found == PatternSearch::kNotFound ? 0 : static_cast<int>(found) + 1;
}

int FirstCharCode(const Text& text) {
  if (text.empty()) throw Failure(failure::kIllegalFunctionCall);
  // The cast keeps bytes from 0x80 up positive where char is signed: 0xFF gives 255.
  return static_cast<unsigned char>(text.view()[0]);
}

Text JoinTexts(const Text& left, const Text& right) {
  const std::size_t size = left.size() + right.size();
  if (size > Text::kMaxLength) throw Failure(failure::kIllegalFunctionCall);
  if (right.empty()) return left;
  if (left.empty()) return right;
  // Both texts are nonempty here, so the left one has a space to charge.
  return Text(*left.space(), left.view(), right.view());
}

bool TextsEqual(const Text& left, const Text& right) { return left.view() == right.view(); }

}  // namespace brindle4
