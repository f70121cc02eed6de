#include "textio/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "platform/failure.h"

namespace brindle4 {
namespace {

constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kMin = std::numeric_limits<float>::min();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// One item and what it must read as: `value` when `failure` is 0, otherwise
// the failure number that must be raised.
struct Case {
  std::string text;
  float value;
  int failure = 0;
};

Case Fails(std::string text, int failure) { return Case{std::move(text), 0.0f, failure}; }

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

// The item as it reads in a failure message: control bytes escaped, long
// runs of one byte folded.
std::string Shown(const std::string& text) {
  std::string shown = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == text[i]) ++run;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::string one;
    if (c == '\t') {
      one = "\\t";
    } else if (c == '\n') {
      one = "\\n";
    } else if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      one = hex;
    } else {
      one = std::string(1, static_cast<char>(c));
    }
    if (run > 8) {
      shown += "{" + one + " x" + std::to_string(run) + "}";
    } else {
      for (std::size_t k = 0; k < run; ++k) shown += one;
    }
    i += run;
  }
  return shown + "\" (" + std::to_string(text.size()) + " bytes)";
}

void ExpectCase(const Case& c) {
  SCOPED_TRACE("item " + Shown(c.text));
  try {
    const float value = ConvertNumberItem(c.text);
    if (c.failure != 0) {
      ADD_FAILURE() << "expected failure " << c.failure << ", read " << value;
      return;
    }
    // Exact comparison: the rounding is part of the behaviour.
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << "sign of " << value;
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), c.failure) << "raised " << failure.what();
  }
}

void ExpectCases(std::span<const Case> cases) {
  for (const Case& c : cases) ExpectCase(c);
}

TEST(ConvertNumberItemTest, ReadsDecimalForms) {
  static const Case cases[] = {
      {"1.5E3", 1500.0f},
      {"1.5D3", 1500.0f},
      {"1.5e3", 1500.0f},
      {"1.5d3", 1500.0f},
      {".5", 0.5f},
      {"12.", 12.0f},
      {"-7", -7.0f},
      {"+3", 3.0f},
      {"007", 7.0f},
      {"0.1", 0.1f},
      {"-0.25", -0.25f},
      {"2E+3", 2000.0f},
      {"2E-3", 0.002f},
      {"-1.5E2", -150.0f},
      {"0.000125E4", 1.25f},
      {"123456789", 123456792.0f},
      {"16777217", 16777216.0f},
      // An exponent letter without digits is exponent 0.
      {"1E", 1.0f},
      {"1E+", 1.0f},
      {"1D-", 1.0f},
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, TextWithoutDigitsReadsAsZero) {
  // CR is not a blank, so "\r5" is no number.
  static const Case cases[] = {
      {"", 0.0f},    {"HELLO", 0.0f}, {".", 0.0f},   {"-", 0.0f},     {"+.", 0.0f},  {"E5", 0.0f},
      {".E5", 0.0f}, {"-x", 0.0f},    {"+-5", 0.0f}, {" \t\n", 0.0f}, {"\r5", 0.0f},
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, StopsAtFirstByteOutsideTheForm) {
  static const Case cases[] = {
      {"12AB", 12.0f},    {"-7x", -7.0f},  {"1.2.3", 1.2f}, {"1E5E3", 1e5f},
      {"2E3.5", 2000.0f}, {"1E+-3", 1.0f}, {"1 2", 1.0f},   {"3,5", 3.0f},
      {"1.5E2x", 150.0f}, {"5-3", 5.0f},   {"12\r", 12.0f},
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, SkipsLeadingBlanksAndIgnoresTabAndLfInsideDecimals) {
  static const Case cases[] = {
      {"   12", 12.0f},    {"\t\n 12", 12.0f}, {"1\t2", 12.0f},   {"1.\n5", 1.5f},
      {"1\n2\t3", 123.0f}, {"-\t7", -7.0f},    {"\t.\t5", 0.5f},  {"1\tE2", 100.0f},
      {"1E\t2", 100.0f},   {"1E-\t2", 0.01f},  {"1E2\t0", 1e20f}, {"12\t\t", 12.0f},
      {" 1 2", 1.0f},  // a space is no TAB: it ends the number
  };
  ExpectCases(cases);
}

// A TAB at each place of a decimal number, type marks included, in items
// whose value or failure changes when it is not passed over there.
TEST(ConvertNumberItemTest, PassesOverATabAtEachPlaceOfADecimalNumber) {
  static const Case cases[] = {
      {"\t-5", -5.0f},                       // before the sign
      {"-\t5", -5.0f},                       // after it
      {"1\t.5", 1.5f},                       // before the point
      {"1.\t5", 1.5f},                       // after it
      Fails("1\tE39", failure::kOverflow),   // before the exponent letter
      Fails("1E\t+39", failure::kOverflow),  // after it, before the sign
      {"1E\t-2", 0.01f},
      Fails("1E+\t39", failure::kOverflow),  // after the exponent's sign
      Fails("1E3\t9", failure::kOverflow),   // among its digits
      Fails("1E39\t", failure::kOverflow),   // behind the number
      Fails("\t1\t.\t5\tE\t+\t3\t9\t", failure::kOverflow),
      // before a type mark
      Fails("1.5\t%", failure::kTypeMismatch),
      Fails("3\t2768%", failure::kTypeMismatch),
      Fails("32768\t%", failure::kTypeMismatch),
      Fails("1E\t%", failure::kTypeMismatch),
      Fails("1E2\t&", failure::kTypeMismatch),
      Fails("1E39\t!", failure::kOverflow),
      // Inside the integer forms a TAB ends the number: the mark behind it
      // is not looked at.
      {"&H10000\t%", 65536.0f},
      {"&H\t10000%", 0.0f},
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, ReadsHexadecimalAndOctalForms) {
  static const Case cases[] = {
      {"&O17", 15.0f},
      {"&o17", 15.0f},
      {"&17", 15.0f},
      {"&H1f", 31.0f},
      {"&h1F", 31.0f},
      {"  &H10", 16.0f},
      {"&H0000000000000000001", 1.0f},
      {"&H1G", 1.0f},
      {"&178", 15.0f},
      // No digits of the form.
      {"&8", 0.0f},
      {"&O9", 0.0f},
      {"&HG1", 0.0f},
      {"&H", 0.0f},
      {"&O", 0.0f},
      {"&", 0.0f},
      {"&-1", 0.0f},
      {"-&H10", 0.0f},  // a sign belongs to the decimal form only
      // No blank inside these forms.
      {"&H1\t2", 1.0f},
      {"&H 12", 0.0f},
      {"& H12", 0.0f},
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, TakesPrefixedValuesAsSigned16Or32BitIntegers) {
  static const Case cases[] = {
      {"&H7FFF", 32767.0f},
      {"&H8000", -32768.0f},
      {"&HFFFF", -1.0f},
      {"&O177777", -1.0f},
      {"&H10000", 65536.0f},
      {"&O200000", 65536.0f},
      {"&H7FFFFFFF", 2147483648.0f},
      {"&H80000000", -2147483648.0f},
      {"&HFFFFFFFF", -1.0f},
      {"&O37777777777", -1.0f},
      Fails("&H100000000", failure::kOverflow),
      Fails("&O40000000000", failure::kOverflow),
      Fails("&H123456789ABC", failure::kOverflow),
      Fails("&HFFFFFFFFFx", failure::kOverflow),
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, ChecksTypeMarkBehindTheNumber) {
  static const Case cases[] = {
      {"12%", 12.0f},
      {"-32768%", -32768.0f},
      {"32767%", 32767.0f},
      {"0000000000000000000000000000000000000001%", 1.0f},
      {"&HFFFF%", -1.0f},
      {"&H8000%", -32768.0f},
      {"&17%", 15.0f},
      {"40000&", 40000.0f},
      {"-2147483648&", -2147483648.0f},
      {"2147483647&", 2147483648.0f},
      {"&H10000&", 65536.0f},
      {"&HFFFFFFFF&", -1.0f},
      {"&HFFFFFFFF%", -1.0f},
      {"12!", 12.0f},
      {"12#", 12.0f},
      {"1.5!", 1.5f},
      {"1.5#", 1.5f},
      {"1E2!", 100.0f},
      {"1E2#", 100.0f},
      // The mark is the byte where conversion stopped; the rest is ignored.
      {"12%%", 12.0f},
      {"12%3", 12.0f},
      {"12&H5", 12.0f},
      {"1\t2%", 12.0f},
      {"12\t%", 12.0f},
      {"12 %", 12.0f},
      {"&H1\t%", 1.0f},
      // Without digits there is no number to mark.
      {"%", 0.0f},
      {".%", 0.0f},
      {"-&", 0.0f},
      {"&H%", 0.0f},
      Fails("1.5%", failure::kTypeMismatch),
      Fails("12.%", failure::kTypeMismatch),
      Fails("1E%", failure::kTypeMismatch),
      Fails("1D0&", failure::kTypeMismatch),
      Fails("1E2&", failure::kTypeMismatch),
      Fails("40000%", failure::kTypeMismatch),
      Fails("32768%", failure::kTypeMismatch),
      Fails("-32769%", failure::kTypeMismatch),
      Fails("2147483648&", failure::kTypeMismatch),
      Fails("-2147483649&", failure::kTypeMismatch),
      Fails("99999999999999999999999&", failure::kTypeMismatch),
      Fails("&H10000%", failure::kTypeMismatch),
      Fails("&H80000000%x", failure::kTypeMismatch),
      // An integer mark is judged before the single-precision range.
      Fails("1E400%", failure::kTypeMismatch),
      Fails(Repeat('9', 40) + "%", failure::kTypeMismatch),
      // '!' and '#' change nothing, not even the range.
      Fails("1E39!", failure::kOverflow),
      Fails("1E39#", failure::kOverflow),
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, RoundsThroughDoubleToSingle) {
  static const Case cases[] = {
      {"0.3", 0.3f},
      {"3.4028234E38", kMax},
      {"3.4028235E38", kMax},
      {"-3.4028234E38", -kMax},
      {"1.1754944E-38", kMin},
      {"1.4E-45", kTiny},
      {"-1.4E-45", -kTiny},
      // 1 + 2^-24 lies halfway between two floats; the tie goes to 1.
      {"1.000000059604644775390625", 1.0f},
      // Just above the halfway point, but so little that the double is the
      // halfway point itself: the second rounding gives 1 again.
      {"1.0000000596046447753906251", 1.0f},
      {"1.000000059604644775390625" + Repeat('0', 200) + "1", 1.0f},
      // Far enough above that the double is above the halfway point.
      {"1.00000005960464489", 0x1.000002p0f},
      // Just below the halfway point between FLT_MAX and 2^128 as a double.
      {"3.4028235677973362E38", kMax},
      // The position of the digits counts, not the written exponent alone.
      {"0." + Repeat('0', 200) + "1E230", 1e29f},
      {"1" + Repeat('0', 200) + "E-230", 1e-30f},
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, OverflowsBeyondSinglePrecision) {
  static const Case cases[] = {
      Fails("1E39", failure::kOverflow),
      Fails("3.5E38", failure::kOverflow),
      Fails("-3.5E38", failure::kOverflow),
      // Rounds to the halfway point as a double, then to infinity.
      Fails("3.4028235677973366E38", failure::kOverflow),
      Fails("1.7976931348623157E308", failure::kOverflow),
      Fails("1E400", failure::kOverflow),
      Fails("-1E400", failure::kOverflow),
      Fails("1" + Repeat('0', 100) + "E250", failure::kOverflow),
      Fails("1E" + Repeat('9', 40), failure::kOverflow),
      Fails("-1E+" + Repeat('9', 40), failure::kOverflow),
      Fails(Repeat('9', 40), failure::kOverflow),
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, ReadsTooSmallValuesAsPositiveZero) {
  static const Case cases[] = {
      {"-0", 0.0f},
      {"-0.0E5", 0.0f},
      {"0E99999", 0.0f},
      {"0.0E400", 0.0f},
      {"7E-46", 0.0f},
      {"-7E-46", 0.0f},
      {"5E-324", 0.0f},
      {"1E-400", 0.0f},
      {"-1E-400", 0.0f},
      {"0." + Repeat('0', 100) + "1E-300", 0.0f},
      {"1E-" + Repeat('9', 40), 0.0f},
      {"-1" + Repeat('0', 200) + "E-" + Repeat('9', 40), 0.0f},
  };
  ExpectCases(cases);
}

TEST(ConvertNumberItemTest, UsesOnly255BytesFromFirstNonBlank) {
  static const Case cases[] = {
      {Repeat('0', 252) + "1.5", 1.5f},
      {Repeat('0', 253) + "1.5", 1.0f},
      {Repeat('0', 254) + "1.5", 1.0f},
      {" \t\n" + Repeat('0', 252) + "1.5", 1.5f},
      {Repeat('0', 251) + "1.5%", 0.0f, failure::kTypeMismatch},
      {Repeat('0', 252) + "1.5%", 1.5f},
      {"1" + Repeat('\t', 253) + "2", 12.0f},
      {"1" + Repeat('\t', 254) + "2", 1.0f},
      {Repeat('0', 250) + "1E123", 0.0f, failure::kOverflow},
      {Repeat('0', 251) + "1E123", 1e12f},
      {"&H" + Repeat('0', 251) + "1F", 31.0f},
      {"&H" + Repeat('0', 252) + "1F", 1.0f},
      {"&H" + Repeat('0', 247) + "10000%", 0.0f, failure::kTypeMismatch},
      {"&H" + Repeat('0', 248) + "10000%", 65536.0f},
  };
  ExpectCases(cases);
}

}  // namespace
}  // namespace brindle4
