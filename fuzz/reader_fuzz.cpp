// Fuzz target: the line, text-item and number-item readers on a file of the
// fake platform, against a plain model of the byte rules that reads the
// file's bytes by index. Decimal numbers are checked against the C
// library's strtod, rounded to double and then to single precision. The
// input is a control block, the reads to make and the file's bytes:
//
//   byte   0      flags (kFailCall ... below)
//          1-2    the file call that fails, counted from 1
//          3      its failure number, 1 + byte % 255
//          4-5    the text space's capacity, in units of 16 bytes
//          6      with kRepeat, how often the body repeats in the file,
//                 less 1 (while the file is shorter than 40000 bytes)
//          7      the number of reads n
//   then n bytes, one per read: 0 line, 1 text item, 2 number item (modulo
//   3), plus 4 for the second channel; the rest is the body.
//
// After the reads each channel is read line by line to its end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/fake_platform.h"
#include "textio/channels.h"
#include "textio/number.h"
#include "textio/text.h"

namespace brindle4::fuzz {
namespace {

enum Flag : std::uint8_t {
  kFailCall = 1 << 0,
  kSmallSpace = 1 << 1,
  kTwoChannels = 1 << 2,
  kRepeat = 1 << 3,
};

constexpr int kEnd = -1;
constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
constexpr int kNul = 0x00;
constexpr int kSub = 0x1A;
constexpr int kSpace = 0x20;
constexpr int kComma = 0x2C;
constexpr int kQuote = 0x22;
constexpr std::size_t kBlock = 512;
// Files stop growing by repeats here: past the longest line by some blocks.
constexpr std::size_t kLongestFile = 40000;

// --- The model of number conversion.

/// What a read gives: a failure number, or its text or number.
struct Outcome {
  int failure = 0;
  std::string text;
  float number = 0.0f;

  bool operator==(const Outcome& other) const {
    return failure == other.failure && text == other.text &&
           std::memcmp(&number, &other.number, sizeof number) == 0;
  }
};

Outcome Number(float value) { return Outcome{0, {}, value}; }
Outcome Failed(int number) { return Outcome{number, {}, 0.0f}; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// Whether the type mark `mark` accepts an integer written `digits` (no
/// sign), negated when `negative`, in plain integer notation or not.
bool MarkAccepts(char mark, bool integer_notation, bool negative, std::string_view digits) {
  long long low = 0;
  long long high = 0;
  if (mark == '%') {
    low = -32768;
    high = 32767;
  } else if (mark == '&') {
    low = -2147483648LL;
    high = 2147483647LL;
  } else {
    return true;
  }
  if (!integer_notation) return false;
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 11) return false;
  long long value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  if (negative) value = -value;
  return value >= low && value <= high;
}

/// &H, &O and & forms: the value as a 16-bit signed integer when it fits in
/// 16 bits, else as a 32-bit signed integer; wider is an overflow.
Outcome ModelPrefixed(std::string_view s) {
  std::size_t i = 1;
  unsigned base = 8;
  if (i < s.size() && (s[i] == 'H' || s[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < s.size() && (s[i] == 'O' || s[i] == 'o')) {
    ++i;
  }
  unsigned long long bits = 0;
  bool any = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    unsigned digit = 99;
    if (IsDigit(c)) digit = static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    if (digit >= base) break;
    bits = bits * base + digit;
    if (bits > 0xFFFFFFFFULL) return Failed(failure::kOverflow);
    any = true;
  }
  if (!any) return Number(0.0f);
  long long value = 0;
  if (bits <= 0xFFFF) {
    value = bits >= 0x8000 ? static_cast<long long>(bits) - 0x10000 : static_cast<long long>(bits);
  } else {
    value = bits >= 0x80000000ULL ? static_cast<long long>(bits) - 0x100000000LL
                                  : static_cast<long long>(bits);
  }
  if (i < s.size()) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    if (!MarkAccepts(s[i], true, value < 0, digits)) return Failed(failure::kTypeMismatch);
  }
  return Number(static_cast<float>(static_cast<double>(value)));
}

/// The decimal form, read by strtod once TAB and LF are taken out.
Outcome ModelDecimal(std::string_view window) {
  std::string s;
  for (char c : window) {
    if (c != '\t' && c != '\n') s += c;
  }
  std::size_t i = 0;
  std::string sign;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++];
  std::string whole;
  std::string fraction;
  while (i < s.size() && IsDigit(s[i])) whole += s[i++];
  const bool point = i < s.size() && s[i] == '.';
  if (point) {
    ++i;
    while (i < s.size() && IsDigit(s[i])) fraction += s[i++];
  }
  if (whole.empty() && fraction.empty()) return Number(0.0f);
  bool exponent_letter = false;
  std::string exponent;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    exponent_letter = true;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent = s[i++];
    const std::size_t digits_at = exponent.size();
    while (i < s.size() && IsDigit(s[i])) exponent += s[i++];
    if (exponent.size() == digits_at) exponent.clear();  // a letter without digits
  }
  if (i < s.size() && !MarkAccepts(s[i], !point && !exponent_letter, sign == "-", whole)) {
    return Failed(failure::kTypeMismatch);
  }
  std::string plain = sign + (whole.empty() ? "0" : whole) + "." + fraction;
  if (!exponent.empty()) plain += "e" + exponent;
  const double value = std::strtod(plain.c_str(), nullptr);
  if (std::isinf(value)) return Failed(failure::kOverflow);
  const float single = static_cast<float>(value);
  if (std::isinf(single)) return Failed(failure::kOverflow);
  return Number(single == 0.0f ? 0.0f : single);
}

Outcome ModelNumber(std::string_view raw) {
  std::size_t start = 0;
  while (start < raw.size() && (raw[start] == ' ' || raw[start] == '\t' || raw[start] == '\n')) {
    ++start;
  }
  const std::string_view window = raw.substr(start, 255);
  if (window.empty()) return Number(0.0f);
  if (window[0] == '&') return ModelPrefixed(window);
  return ModelDecimal(window);
}

// --- The model of a reading channel.

/// The failure a model operation raises.
struct ModelFailure {
  int number;
};

/// The platform's file calls as the model counts them, with the one that
/// fails.
struct CallCounter {
  std::size_t made = 0;
  std::size_t failing = 0;
  int failure = 0;

  /// Counts a call; raises the failure when it is the failing one.
  void Make() {
    if (++made == failing) throw ModelFailure{failure};
  }
};

class ModelChannel {
 public:
  ModelChannel(std::string_view file, CallCounter& calls, std::size_t capacity)
      : file_(file), calls_(calls), capacity_(capacity) {}

  Outcome Read(int kind) {
    try {
      if (kind == 0) return Fits(Line());
      if (kind == 1) return Fits(TextItem());
      return NumberItem();
    } catch (const ModelFailure& failure) {
      return Failed(failure.number);
    }
  }

 private:
  /// The next byte, or kEnd. The file is fetched in blocks of 512 bytes,
  /// one platform call each, when the bytes fetched are used up.
  int Take() {
    if (end_) return kEnd;
    if (position_ == fetched_) {
      calls_.Make();
      fetched_ = std::min(file_.size(), position_ + kBlock);
      if (position_ == fetched_) {
        end_ = true;
        return kEnd;
      }
    }
    const int byte = static_cast<unsigned char>(file_[position_++]);
    if (byte == kSub) {
      --position_;
      end_ = true;
      return kEnd;
    }
    return byte;
  }
  void PushBack() { --position_; }

  static void Keep(std::string& raw, int byte) {
    if (raw.size() + 1 >= Text::kMaxLength) throw ModelFailure{failure::kIllegalFunctionCall};
    raw += static_cast<char>(byte);
  }

  Outcome Fits(std::string text) const {
    if (text.size() > capacity_) return Failed(failure::kOutOfStringSpace);
    return Outcome{0, std::move(text), 0.0f};
  }

  void CrStep() {
    const int byte = Take();
    if (byte != kLf && byte != kEnd) PushBack();
  }

  void TailStep() {
    int byte = Take();
    while (byte == kSpace) byte = Take();
    if (byte == kCr) {
      CrStep();
    } else if (byte != kComma && byte != kEnd) {
      PushBack();
    }
  }

  std::string Line() {
    int byte = Take();
    if (byte == kEnd) throw ModelFailure{failure::kInputPastEnd};
    std::string line;
    for (;;) {
      if (byte == kEnd) return line;
      if (byte == kCr) {
        CrStep();
        return line;
      }
      if (byte == kLf) {
        while (byte == kLf) {
          Keep(line, byte);
          byte = Take();
        }
        if (byte == kCr) {  // directly behind a run of LF: kept, not an end
          Keep(line, byte);
          byte = Take();
        }
        continue;
      }
      if (byte != kNul) Keep(line, byte);
      byte = Take();
    }
  }

  int ItemStart() {
    int byte = Take();
    while (byte == kSpace) byte = Take();
    if (byte == kEnd) throw ModelFailure{failure::kInputPastEnd};
    return byte;
  }

  /// A plain item's raw bytes from `byte` on; `number` for a number item.
  std::string Plain(int byte, bool number) {
    std::string raw;
    for (;;) {
      if (byte == kEnd || byte == kComma) return raw;
      if (byte == kCr) {
        CrStep();
        return raw;
      }
      if (byte == kSpace && number) {
        TailStep();
        return raw;
      }
      if (byte == kLf) {
        while (byte == kLf) {
          if (number) Keep(raw, byte);
          byte = Take();
        }
        if (byte == kCr) byte = Take();  // dropped, and the item goes on
        continue;
      }
      if (byte != kNul) Keep(raw, byte);
      byte = Take();
    }
  }

  std::string TextItem() {
    int byte = ItemStart();
    std::string raw;
    if (byte == kQuote) {
      for (byte = Take(); byte != kQuote && byte != kEnd; byte = Take()) {
        if (byte != kNul) Keep(raw, byte);
      }
      TailStep();
      return raw;
    }
    raw = Plain(byte, false);
    std::size_t first = 0;
    while (first < raw.size() && (raw[first] == ' ' || raw[first] == '\t')) ++first;
    std::string value = raw.substr(first);
    if (!value.empty() && value[0] == '"') {
      const std::size_t close = value.find('"', 1);
      return value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
  }

  Outcome NumberItem() { return ModelNumber(Plain(ItemStart(), true)); }

  std::string_view file_;
  CallCounter& calls_;
  std::size_t capacity_;
  std::size_t position_ = 0;
  std::size_t fetched_ = 0;
  bool end_ = false;
};

// --- The readers themselves.

Outcome ReadFrom(ChannelTable& table, int channel, int kind) {
  try {
    if (kind == 0) return Outcome{0, std::string(table.ReadLine(channel).view()), 0.0f};
    if (kind == 1) return Outcome{0, std::string(table.ReadTextItem(channel).view()), 0.0f};
    return Number(table.ReadNumberItem(channel));
  } catch (const Failure& failure) {
    return Failed(failure.number());
  }
}

void CheckConversion(std::string_view raw) {
  Outcome real;
  try {
    real = Number(ConvertNumberItem(raw));
  } catch (const Failure& failure) {
    real = Failed(failure.number());
  }
  Check(real == ModelNumber(raw), "number conversion agrees with the model");
}

}  // namespace
}  // namespace brindle4::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brindle4;
  using namespace brindle4::fuzz;
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  CallCounter calls;
  const std::size_t failing = in.Word() + std::size_t{1};
  if ((flags & kFailCall) != 0) calls.failing = failing;
  calls.failure = 1 + in.Byte() % 255;
  const std::size_t small = std::size_t{in.Word()} * 16;
  const std::size_t capacity = (flags & kSmallSpace) != 0 ? small : TextSpace::kDefaultCapacity;
  const std::size_t repeat = 1 + std::size_t{in.Byte()};
  const std::size_t repeats = (flags & kRepeat) != 0 ? repeat : 1;
  const std::string_view reads = in.Bytes(in.Byte());
  const std::string_view body = in.Rest();
  std::string file;
  for (std::size_t i = 0; i < repeats && file.size() < kLongestFile; ++i) file += body;

  CheckConversion(body.substr(0, 300));

  FakePlatform fake;
  fake.files["f"] = file;
  if (calls.failing != 0) fake.FailCall(calls.failing, calls.failure);
  TextSpace names;
  TextSpace space(capacity);
  ChannelTable table(fake, space);
  const int channels = (flags & kTwoChannels) != 0 ? 2 : 1;
  std::optional<ModelChannel> models[2];
  for (int channel = 1; channel <= channels; ++channel) {
    try {
      calls.Make();
      models[channel - 1].emplace(file, calls, capacity);
    } catch (const ModelFailure&) {
    }
    bool opened = true;
    try {
      table.OpenForReading(Text(names, "f"), channel);
    } catch (const Failure& failure) {
      Check(failure.number() == calls.failure, "an open fails only with the failure injected");
      opened = false;
    }
    Check(opened == models[channel - 1].has_value(), "the open fails at the call injected");
  }

  const auto read = [&](int channel, int kind) {
    const Outcome real = ReadFrom(table, channel, kind);
    std::optional<ModelChannel>& model = models[channel - 1];
    const Outcome expected = model ? model->Read(kind) : Failed(failure::kBadFileNameOrNumber);
    Check(real == expected, "a read agrees with the model");
    Check(space.used() == 0, "the text space is empty once the read's text is gone");
    return real.failure;
  };
  for (char op : reads) {
    const int kind = static_cast<unsigned char>(op) % 4 % 3;
    const int channel = channels == 2 && (op & 4) != 0 ? 2 : 1;
    read(channel, kind);
  }
  // To the end: two failures 62 in a row, as an injected 62 comes once.
  for (int channel = 1; channel <= channels; ++channel) {
    if (!models[channel - 1]) continue;
    int last = 0;
    for (std::size_t lines = 0; lines <= file.size() + 4; ++lines) {
      const int failure = read(channel, 0);
      if (failure == failure::kInputPastEnd && last == failure) break;
      last = failure;
    }
    Check(read(channel, 1) == failure::kInputPastEnd, "past the end every read fails with 62");
  }
  // A close that fails lets go of its file all the same; the others are
  // closed by trying again.
  for (;;) {
    try {
      table.CloseAll();
      break;
    } catch (const Failure& failure) {
      Check(failure.number() == calls.failure, "a close fails only with the failure injected");
    }
  }
  Check(fake.open_files() == 0, "every channel closed");
  return 0;
}
