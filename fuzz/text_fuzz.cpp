// Fuzz target: the text primitives against a plain model of them on
// std::string, over four text variables in one text space. The input is:
//
//   byte   0      flags: 1 a small text space
//          1-2    the text space's capacity, in units of 16 bytes
//   then the four variables' first values, each a length (2 bytes, modulo
//   4096) and its bytes, then operations of 6 bytes each: the operation
//   (modulo 8), the variables (2 bits each: destination, first argument,
//   second argument) and two 16-bit integer arguments.
//
// After each operation the variables, the result and the room the space
// counts as used must match the model; a failing operation changes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "platform/failure.h"
#include "textio/text.h"

namespace brindle4::fuzz {
namespace {

constexpr int kVariables = 4;
constexpr std::size_t kMaxLength = 32767;

// --- The model: each primitive as the rules state it.

struct Expected {
  int failure = 0;
  std::optional<std::string> text;  // a text result, stored in the destination
  int number = 0;                   // an integer or truth result
};

Expected Fails(int number) { return Expected{number, std::nullopt, 0}; }
Expected Gives(std::string text) { return Expected{0, std::move(text), 0}; }
Expected Counts(int number) { return Expected{0, std::nullopt, number}; }

Expected ModelSubstring(const std::string& text, int start, int length) {
  if (length < 0 || start < 1) return Fails(failure::kIllegalFunctionCall);
  const std::size_t first = static_cast<std::size_t>(start);
  if (first > text.size()) return Gives("");
  const std::size_t rest = text.size() - first + 1;
  return Gives(text.substr(first - 1, std::min(static_cast<std::size_t>(length), rest)));
}

Expected ModelPrefix(const std::string& text, int count) {
  if (count < 0) return Fails(failure::kIllegalFunctionCall);
  return Gives(text.substr(0, static_cast<std::size_t>(count)));
}

Expected ModelFind(int start, const std::string& text, const std::string& pattern) {
  if (start < 1) return Fails(failure::kIllegalFunctionCall);
  const std::size_t n = text.size();
  const std::size_t m = pattern.size();
  const std::size_t from = static_cast<std::size_t>(start);
  if (n == 0) return Counts(0);
  if (m == 0) return Counts(from <= n ? start : 0);
  for (std::size_t p = from; p + m <= n + 1; ++p) {
    bool same = true;
    for (std::size_t k = 0; k < m && same; ++k) same = text[p - 1 + k] == pattern[k];
    if (same) return Counts(static_cast<int>(p));
  }
  return Counts(0);
}

Expected ModelFirstCode(const std::string& text) {
  if (text.empty()) return Fails(failure::kIllegalFunctionCall);
  return Counts(static_cast<unsigned char>(text[0]));
}

Expected ModelJoin(const std::string& left, const std::string& right) {
  if (left.size() + right.size() > kMaxLength) return Fails(failure::kIllegalFunctionCall);
  return Gives(left + right);
}

// --- The run of operations.

enum Operation {
  kSubstringAt,
  kPrefixOf,
  kFindFrom,
  kFirstCharCode,
  kJoinTexts,
  kTextsEqual,
  kCopy,
  kMove,
};

struct Step {
  int operation;
  int destination;
  int a;
  int b;
  int x;
  int y;
};

class Session {
 public:
  explicit Session(std::size_t capacity) : space_(capacity) {}

  /// Stores `bytes` in variable `v` as a new text; one that does not fit
  /// leaves the variable empty.
  void Set(int v, std::string_view bytes) {
    bytes = bytes.substr(0, kMaxLength);
    const bool fits = bytes.empty() || bytes.size() <= space_.capacity() - Used();
    int failure = 0;
    try {
      texts_[v] = Text(space_, bytes);
    } catch (const Failure& raised) {
      failure = raised.number();
    }
    Check(failure == (fits ? 0 : failure::kOutOfStringSpace), "a new text fails only when too big");
    if (fits) model_[v] = bytes;
    Agree();
  }

  void Run(const Step& step) {
    Expected expected = Model(step);
    if (expected.text && !expected.text->empty() &&
        expected.text->size() > space_.capacity() - Used()) {
      expected = Fails(failure::kOutOfStringSpace);  // the result does not fit
    }
    int failure = 0;
    std::optional<Text> text;
    int number = 0;
    try {
      Perform(step, text, number);
    } catch (const Failure& raised) {
      failure = raised.number();
    }
    Check(failure == expected.failure, "fails exactly as the rules say");
    if (failure == 0) {
      if (expected.text) {
        Check(text.has_value() && text->view() == *expected.text, "the text the rules give");
        texts_[step.destination] = std::move(*text);
        model_[step.destination] = *expected.text;
      } else if (step.operation == kCopy || step.operation == kMove) {
        Apply(step);
      } else {
        Check(number == expected.number, "the number the rules give");
      }
    }
    Agree();
  }

  void Clear() {
    for (Text& text : texts_) text = Text();
    Check(space_.used() == 0, "the text space is empty when no text is left");
  }

 private:
  std::size_t Used() const {
    std::size_t used = 0;
    for (const std::string& text : model_) used += text.size();
    return used;
  }

  /// The variables hold the model's bytes, and the space counts them.
  void Agree() {
    for (int v = 0; v < kVariables; ++v) Check(texts_[v].view() == model_[v], "variable bytes");
    Check(space_.used() == Used(), "the text space counts the bytes of the variables");
  }

  Expected Model(const Step& step) const {
    const std::string& a = model_[step.a];
    const std::string& b = model_[step.b];
    switch (step.operation) {
      case kSubstringAt:
        return ModelSubstring(a, step.x, step.y);
      case kPrefixOf:
        return ModelPrefix(a, step.x);
      case kFindFrom:
        return ModelFind(step.x, a, b);
      case kFirstCharCode:
        return ModelFirstCode(a);
      case kJoinTexts:
        return ModelJoin(a, b);
      case kTextsEqual:
        return Counts(a == b ? 1 : 0);
      case kCopy:
        // A copy takes room of its own while the old value is still held.
        if (step.destination != step.a && !a.empty() && a.size() > space_.capacity() - Used()) {
          return Fails(failure::kOutOfStringSpace);
        }
        return Expected{};
      default:
        return Expected{};
    }
  }

  void Perform(const Step& step, std::optional<Text>& text, int& number) {
    Text& destination = texts_[step.destination];
    const Text& a = texts_[step.a];
    const Text& b = texts_[step.b];
    switch (step.operation) {
      case kSubstringAt:
        text = SubstringAt(a, step.x, step.y);
        break;
      case kPrefixOf:
        text = PrefixOf(a, step.x);
        break;
      case kFindFrom:
        number = FindFrom(step.x, a, b);
        break;
      case kFirstCharCode:
        number = FirstCharCode(a);
        break;
      case kJoinTexts:
        text = JoinTexts(a, b);
        break;
      case kTextsEqual:
        number = TextsEqual(a, b) ? 1 : 0;
        break;
      case kCopy:
        destination = a;
        break;
      default:
        destination = std::move(texts_[step.a]);
        break;
    }
  }

  /// The model of a copy or a move into the destination.
  void Apply(const Step& step) {
    if (step.destination == step.a) return;
    model_[step.destination] = model_[step.a];
    if (step.operation == kMove) model_[step.a].clear();
  }

  TextSpace space_;
  Text texts_[kVariables];
  std::string model_[kVariables];
};

}  // namespace
}  // namespace brindle4::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brindle4::fuzz;
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::size_t small = std::size_t{in.Word()} * 16;
  Session session((flags & 1) != 0 ? small : brindle4::TextSpace::kDefaultCapacity);
  for (int v = 0; v < kVariables; ++v) session.Set(v, in.Bytes(in.Word() % 4096));
  for (std::string_view op = in.Bytes(6); op.size() == 6; op = in.Bytes(6)) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(op[i]); };
    const auto integer = [&](std::size_t i) {
      return static_cast<int>(static_cast<std::int16_t>(byte(i) | byte(i + 1) << 8));
    };
    session.Run(
        Step{byte(0) % 8, byte(1) & 3, byte(1) >> 2 & 3, byte(1) >> 4 & 3, integer(2), integer(4)});
  }
  session.Clear();
  return 0;
}
