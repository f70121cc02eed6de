/*
 * Checks the byte string and its space through their public calls: a text is built, cut, searched
 * or joined, and its bytes and the count of its space are compared with what is expected. Failing
 * calls go through FailureOf, which the tests compare with the raised code, or with 0 where the
 * call must succeed. Temporary texts die at the end of their statement, so a later used() counts
 * only named texts still alive. Tests of a full or refusing space build their own TextSpace
 * instead of using the fixture's.
 */
#include "textio/text.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_support.h"

namespace brindle4 {
namespace {

// GoogleTest makes a new fixture for each test, so the count of space_ starts at 0 every time.
class TextTest : public ::testing::Test {
 protected:
  Text T(std::string_view bytes) { return Text(space_, bytes); }

  TextSpace space_;
};

TEST_F(TextTest, HoldsAnyByteWithoutTerminator) {
  // The length is given because a bare literal would end at its zero byte, leaving only "a".
  const std::string bytes("a\0b\xff\r\n", 6);
  const Text text = T(bytes);
  EXPECT_EQ(text.size(), 6u);
  EXPECT_EQ(text.view(), bytes);
}

TEST_F(TextTest, HoldsAtMost32767Bytes) {
  EXPECT_EQ(T(std::string(32767, 'x')).size(), 32767u);
  EXPECT_EQ(FailureOf([&] { T(std::string(32768, 'x')); }), 5);
  // Head and tail are each short enough; their sum, 20000 + 12768 = 32768, is one byte too long.
  EXPECT_EQ(FailureOf([&] { Text(space_, std::string(20000, 'x'), std::string(12768, 'y')); }), 5);
  EXPECT_EQ(space_.used(), 0u);
}

TEST_F(TextTest, CopiesAreCountedAndReleased) {
  {
    const Text a = T("abcd");
    const Text b = a;  // NOLINT: the copy is the point
    EXPECT_EQ(space_.used(), 8u);
    Text c = std::move(const_cast<Text&>(b));
    EXPECT_EQ(space_.used(), 8u);
    Text d = T("xy");
    d = a;  // copy assignment: d's old bytes go, a's are copied
    EXPECT_EQ(d.view(), "abcd");
    // a, c and d hold 4 bytes each; b was emptied by the move and d's former "xy" is no longer
    // counted.
    EXPECT_EQ(space_.used(), 12u);
    const Text& same = d;
    // Self-assignment must neither free the bytes before they are read nor count them twice.
    d = same;
    EXPECT_EQ(d.view(), "abcd");
    EXPECT_EQ(space_.used(), 12u);
  }
  EXPECT_EQ(space_.used(), 0u);
  EXPECT_EQ(T("").space(), nullptr);
}

TEST_F(TextTest, ShortAndLongTextsCopyMoveAndJoinAlike) {
  // Every way of making a text, short or long, keeps its bytes and the
  // count of the space.
  for (const std::size_t n : {1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 40u, 79u, 80u, 81u, 300u}) {
    SCOPED_TRACE(n);
    std::string bytes(n, '\0');
    // The step 37 is odd, so values repeat only after 256 bytes and a shifted or dropped byte
    // shows up in the comparison.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
    {
      const Text a = T(bytes);
      Text b = a;  // NOLINT: the copy is the point
      Text c = std::move(b);
      EXPECT_TRUE(b.empty());
      // A moved-from text must still be usable as the target of an assignment.
      b = c;
      Text d;
      d = std::move(c);
      EXPECT_EQ(a.view(), bytes);
      EXPECT_EQ(b.view(), bytes);
      EXPECT_EQ(d.view(), bytes);
      // a, b and d own n bytes each, while c gave its bytes to d.
      EXPECT_EQ(space_.used(), 3 * n);
      // For n = 1 the first half is empty, so this also joins an empty text with a single byte.
      const std::string half = bytes.substr(0, n / 2);
      EXPECT_EQ(JoinTexts(T(half), T(bytes.substr(n / 2))).view(), bytes);
      EXPECT_EQ(JoinTexts(a, Text()).view(), bytes);
      // From position 2 only n - 1 bytes remain, so the length is cut; for n = 1 the start lies
      // beyond the text and the result is empty.
      EXPECT_EQ(SubstringAt(a, 2, static_cast<int>(n)).view(), bytes.substr(1));
    }
    EXPECT_EQ(space_.used(), 0u);
  }
}

TEST(TextSpaceTest, TextThatDoesNotFitRaises14AndStoresNothing) {
  TextSpace space(10);
  Text kept(space, "123456");
  EXPECT_EQ(FailureOf([&] { Text(space, "12345"); }), 14);
  EXPECT_EQ(space.used(), 6u);
  // The join alone needs 12 of 10 bytes. It raises before the assignment begins, so kept stays as
  // it was.
  EXPECT_EQ(FailureOf([&] { kept = JoinTexts(kept, kept); }), 14);
  EXPECT_EQ(kept.view(), "123456");
  // Exactly full is allowed: 6 + 4 = 10.
  EXPECT_EQ(FailureOf([&] { Text(space, "1234"); }), 0);
}

TEST(TextSpaceTest, ARefusedTextIsRefusedOnceAndHoldsNothing) {
  TextSpace space;
  space.RefuseText(2);
  Text first(space, "one");
  EXPECT_EQ(FailureOf([&] { first = Text(space, "two"); }), 14);
  EXPECT_EQ(first.view(), "one");
  EXPECT_EQ(space.used(), 3u);
  EXPECT_EQ(FailureOf([&] { Text(space, "three"); }), 0);
  // The refused text counts as taken too, though it holds no bytes.
  EXPECT_EQ(space.texts_taken(), 3u);
}

TEST(TextSpaceTest, DefaultHoldsTheLargestRun) {
  TextSpace space;
  std::vector<Text> held;
  const std::string longest(32766, 'x');
  // 136 texts of 32766 bytes make 4456176, below the capacity of 8388608. Text's move is noexcept,
  // so the vector grows by moving; copies would be counted on top.
  for (int i = 0; i < 80 + 56; ++i) held.emplace_back(space, longest);
  EXPECT_EQ(FailureOf([&] { Text(space, longest); }), 0);
}

TEST_F(TextTest, SubstringAt) {
  // Position 7 of a six-byte text gives an empty result, while position 0 is a failure.
  static const struct {
    const char* text;
    int start;
    int length;
    const char* result;  // null: failure 5
  } cases[] = {
      {"abcdef", 2, 3, "bcd"},
      {"abcdef", 1, 3, "abc"},
      {"abcdef", 4, 10, "def"},
      {"abcdef", 6, 1, "f"},
      {"abcdef", 7, 1, ""},
      {"abcdef", 3, 0, ""},
      {"abcdef", 0, 1, nullptr},
      {"abcdef", -1, 1, nullptr},
      {"abcdef", 2, -1, nullptr},
      {"", 1, 5, ""},
      {"", 3, 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.start) + " for " +
                 std::to_string(c.length));
    if (c.result == nullptr) {
      EXPECT_EQ(FailureOf([&] { SubstringAt(T(c.text), c.start, c.length); }), 5);
    } else {
      EXPECT_EQ(SubstringAt(T(c.text), c.start, c.length).view(), c.result);
    }
  }
}

TEST_F(TextTest, SubstringAtOnRecordColumns) {
  const std::string record30(30, 'r');
  EXPECT_EQ(SubstringAt(T(record30), 22, 17).size(), 9u);
  const Text record39 = T(std::string(39, 'r'));
  EXPECT_TRUE(SubstringAt(record39, 40, 1).empty());
  // A column past the end is no failure in itself; the 5 comes from asking the empty result for
  // its first byte.
  EXPECT_EQ(FailureOf([&] { FirstCharCode(SubstringAt(record39, 40, 1)); }), 5);
  EXPECT_EQ(SubstringAt(T(std::string(74, 'a') + "z"), 75, 2).view(), "z");
}

TEST_F(TextTest, PrefixOf) {
  EXPECT_EQ(PrefixOf(T("SP-12"), 3).view(), "SP-");
  EXPECT_EQ(PrefixOf(T("SP"), 3).view(), "SP");
  EXPECT_EQ(PrefixOf(T("SP"), 2).view(), "SP");
  EXPECT_TRUE(PrefixOf(T("SP"), 0).empty());
  EXPECT_EQ(FailureOf([&] { PrefixOf(T("SP"), -1); }), 5);
  // A short text is not padded to the asked count.
  EXPECT_FALSE(TextsEqual(PrefixOf(T("SP"), 3), T("SP-")));
}

TEST_F(TextTest, FindFrom) {
  // The start is checked before the empty text is considered, so -3 fails even there. An empty
  // pattern is found at 3 in "abc" but not at 4.
  static const struct {
    int start;
    const char* text;
    const char* pattern;
    int result;  // -1: failure 5
  } cases[] = {
      {0, "abc", "a", -1},       {-3, "", "", -1},        {1, "", "", 0},
      {1, "", "a", 0},           {1, "abc", "", 1},       {3, "abc", "", 3},
      {4, "abc", "", 0},         {1, "abc", "abcd", 0},   {1, "abc", "abc", 1},
      {1, "abc", "ABC", 0},      {2, "abcabc", "abc", 4}, {5, "abcabc", "abc", 0},
      {1, "xxCH07yy", "CH0", 3}, {1, "aaab", "aab", 2},   {3, "abcabc", "c", 3},
      {1, "abc", "d", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text + " from " + std::to_string(c.start));
    if (c.result < 0) {
      EXPECT_EQ(FailureOf([&] { FindFrom(c.start, T(c.text), T(c.pattern)); }), 5);
    } else {
      EXPECT_EQ(FindFrom(c.start, T(c.text), T(c.pattern)), c.result);
    }
  }
}

TEST_F(TextTest, FindFromLongPatternsAgreeWithPlainSearch) {
  // Long patterns take the linear search; its answers must be the same.
  const std::string text = std::string(5000, 'a') + "b" + std::string(3000, 'a') + "ab";
  // The text has runs of 5000 and 3001 'a', each closed by a 'b', at positions 5001 and 8003. So
  // 3001 times 'a' still fits the second run, at 5002, while 3002 times fits only the first.
  for (std::size_t m : {9u, 33u, 3001u, 3002u, 5001u}) {
    for (const std::string& pattern : {std::string(m - 1, 'a') + "b", std::string(m, 'a')}) {
      for (int start : {1, 2, 4000, 5002, 8000}) {
        // std::string counts from 0 and FindFrom from 1, hence the shift by one here and back
        // below.
        const std::size_t expected = text.find(pattern, start - 1);
        SCOPED_TRACE(std::to_string(m) + " from " + std::to_string(start));
        EXPECT_EQ(FindFrom(start, T(text), T(pattern)),
                  expected == std::string::npos ? 0 : static_cast<int>(expected) + 1);
      }
    }
  }
}

TEST_F(TextTest, FirstCharCodeAndEquality) {
  // The byte must be read as unsigned; a signed char would give -128.
  EXPECT_EQ(FirstCharCode(T("\x80z")), 128);
  // Zero is a valid code, so the empty text cannot report itself by returning 0.
  EXPECT_EQ(FirstCharCode(T(std::string(1, '\0'))), 0);
  EXPECT_EQ(FailureOf([&] { FirstCharCode(T("")); }), 5);
  EXPECT_TRUE(TextsEqual(T("[AUTOROLL CHANNELS]"), T("[AUTOROLL CHANNELS]")));
  EXPECT_FALSE(TextsEqual(T("[AUTOROLL CHANNELS]"), T("[AUTOROLL CHANNELS] ")));
  EXPECT_FALSE(TextsEqual(T("[autoroll channels]"), T("[AUTOROLL CHANNELS]")));
  EXPECT_TRUE(TextsEqual(T(""), Text()));
}

TEST_F(TextTest, JoinTexts) {
  EXPECT_EQ(JoinTexts(T("CH07"), T(" .......")).view(), "CH07 .......");
  EXPECT_TRUE(JoinTexts(T(""), T("")).empty());
  EXPECT_EQ(space_.used(), 0u);
  // 16384 + 16384 is one byte over the length limit; with 16383 on the left the result just fits.
  EXPECT_EQ(FailureOf([&] { JoinTexts(T(std::string(16384, 'a')), T(std::string(16384, 'b'))); }),
            5);
  EXPECT_EQ(JoinTexts(T(std::string(16383, 'a')), T(std::string(16384, 'b'))).size(), 32767u);
}

}  // namespace
}  // namespace brindle4
