#include "textio/number.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/failure.h"

namespace brindle4 {

namespace {

// Only this many bytes of an item, counted from its first non-blank byte,
// take part in the conversion.
constexpr std::size_t kItemWindow = 255;

// The integer part of a decimal number is kept exactly up to this bound and
// saturates there; the bound lies far beyond the 32-bit range that the type
// marks ask about.
constexpr std::int64_t kIntegerCap = std::int64_t{1} << 40;

// Exponent digits saturate here. With at most 255 mantissa digits the
// resulting power of ten stays far outside the double range either way.
constexpr std::int64_t kExponentCap = 1'000'000;

// The smallest double that rounds to infinity as a float: halfway between
// FLT_MAX and 2^128 (the tie goes to the even neighbour, infinity).
constexpr double kFloatOverflow = 0x1.ffffffp+127;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// TAB and LF are passed over anywhere inside a decimal number.
bool IsSkippedInDecimal(char c) { return c == '\t' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// The value of `c` as a digit in `base` (8 or 16), -1 when it is none.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value < base ? value : -1;
}

// Judges the byte where conversion stopped as a type mark. '!' and '#' (and
// any byte that is no mark) leave the number alone. '%' and '&' ask for
// plain integer notation with a value in the 16-bit or 32-bit range.
void CheckIntegerMark(char mark, bool integer_notation, std::int64_t value) {
  std::int64_t low = 0;
  std::int64_t high = 0;
  if (mark == '%') {
    low = INT16_MIN;
    high = INT16_MAX;
  } else if (mark == '&') {
    low = INT32_MIN;
    high = INT32_MAX;
  } else {
    return;
  }
  if (!integer_notation || value < low || value > high) throw Failure(failure::kTypeMismatch);
}

// The &H (hexadecimal), &O and bare & (octal) forms; `text` starts with '&'.
// No blank may stand inside them.
//
// A value of up to 16 bits is read as a signed 16-bit integer, so &HFFFF is
// -1 and &H8000 is -32768. Widening beyond that is our own choice: a value
// of up to 32 bits is read as a signed 32-bit integer (&H10000 is 65536,
// &HFFFFFFFF is -1), and only a value wider than 32 bits is an overflow.
float ConvertPrefixed(std::string_view text) {
  std::size_t pos = 1;
  int base = 8;
  if (pos < text.size() && (text[pos] == 'H' || text[pos] == 'h')) {
    base = 16;
    ++pos;
  } else if (pos < text.size() && (text[pos] == 'O' || text[pos] == 'o')) {
    ++pos;
  }

  std::uint64_t bits = 0;
  bool any_digit = false;
  for (; pos < text.size(); ++pos) {
    const int digit = DigitValue(text[pos], base);
    if (digit < 0) break;
    bits = bits * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (bits > UINT32_MAX) throw Failure(failure::kOverflow);
    any_digit = true;
  }
  if (!any_digit) return 0.0f;

  const std::int32_t value = bits <= UINT16_MAX
                                 ? std::int32_t{static_cast<std::int16_t>(bits)}
                                 : static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  if (pos < text.size()) CheckIntegerMark(text[pos], true, value);
  return static_cast<float>(value);
}

// A decimal number as read from its text: the value is `digits` (no leading
// zeros) times ten to the power `scale + exponent`.
struct DecimalForm {
  bool negative = false;
  std::string digits;
  std::int64_t scale = 0;
  std::int64_t integer_part = 0;  ///< exact up to kIntegerCap, for the type marks
  bool any_digit = false;
  bool point = false;
  bool exponent_given = false;  ///< a letter E or D, even without digits behind it
  std::int64_t exponent = 0;
  std::size_t end = 0;  ///< where the conversion stopped
};

// Reads the decimal form: sign, digits with at most one point, optional E
// or D exponent, TAB and LF passed over anywhere.
DecimalForm ScanDecimal(std::string_view text) {
  DecimalForm form;
  std::size_t pos = 0;
  const auto skip_ignored = [&] {
    while (pos < text.size() && IsSkippedInDecimal(text[pos])) ++pos;
  };
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    form.negative = text[pos] == '-';
    ++pos;
  }
  for (;; ++pos) {
    skip_ignored();
    if (pos >= text.size()) break;
    const char c = text[pos];
    if (IsDigit(c)) {
      form.any_digit = true;
      if (!form.digits.empty() || c != '0') form.digits.push_back(c);
      if (form.point) {
        --form.scale;
      } else {
        form.integer_part = std::min(form.integer_part * 10 + (c - '0'), kIntegerCap);
      }
    } else if (c == '.' && !form.point) {
      form.point = true;
    } else {
      break;
    }
  }
  // Without a mantissa digit there is no number, and no exponent either.
  if (form.any_digit && pos < text.size() && IsExponentLetter(text[pos])) {
    form.exponent_given = true;
    ++pos;
    skip_ignored();
    bool exponent_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exponent_negative = text[pos] == '-';
      ++pos;
    }
    for (;; ++pos) {
      skip_ignored();
      if (pos >= text.size() || !IsDigit(text[pos])) break;
      form.exponent = std::min(form.exponent * 10 + (text[pos] - '0'), kExponentCap);
    }
    if (exponent_negative) form.exponent = -form.exponent;
  }
  form.end = pos;
  return form;
}

// The value of a decimal form, through the correctly rounded double and
// then rounded to single precision; raises 6 beyond either range.
float RoundToSingle(DecimalForm form) {
  std::string& digits = form.digits;
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++form.scale;
  }
  if (digits.empty()) return 0.0f;

  const std::int64_t power = form.scale + form.exponent;
  const auto significant = static_cast<std::int64_t>(digits.size());
  char power_text[24];
  const auto written = std::to_chars(power_text, power_text + sizeof power_text, power);
  digits.push_back('E');
  digits.append(power_text, written.ptr);

  double magnitude = 0.0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (parsed.ec == std::errc::result_out_of_range) {
    // The value lies in [10^(d-1), 10^d) for d mantissa digits shifted by
    // the power; out of range above 1 means too large, below means too small.
    if (significant + power > 0) throw Failure(failure::kOverflow);
    return 0.0f;
  }
  if (parsed.ec != std::errc{}) return 0.0f;  // not reached: the text is well formed

  if (magnitude >= kFloatOverflow) throw Failure(failure::kOverflow);
  const float single = static_cast<float>(magnitude);
  // A value too small for single precision reads as a plain (positive) zero.
  if (single == 0.0f) return 0.0f;
  return form.negative ? -single : single;
}

// The decimal form, in three steps: read it, judge a type mark behind it,
// round its value.
float ConvertDecimal(std::string_view text) {
  const DecimalForm form = ScanDecimal(text);
  // Without a mantissa digit whatever follows, even a type mark, is ignored.
  if (!form.any_digit) return 0.0f;
  // An integer mark is judged on the exact integer before any rounding, so
  // "1E400%" and a 40-digit integer with '%' are type mismatches rather than
  // overflows.
  if (form.end < text.size()) {
    CheckIntegerMark(text[form.end], !form.point && !form.exponent_given,
                     form.negative ? -form.integer_part : form.integer_part);
  }
  return RoundToSingle(form);
}

}  // namespace

float ConvertNumberItem(std::string_view raw) {
  std::size_t start = 0;
  while (start < raw.size() && IsBlank(raw[start])) ++start;
  const std::string_view text = raw.substr(start, kItemWindow);
  if (text.empty()) return 0.0f;
  if (text[0] == '&') return ConvertPrefixed(text);
  return ConvertDecimal(text);
}

}  // namespace brindle4
