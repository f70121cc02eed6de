// The prepared search against the plain one, on texts made to trip it up:
// alphabets of one to three bytes, and of bytes that differ from each other
// in the high bit or the low bit alone (0, 1, 0x80, 0x81, 0xFF); patterns
// cut out of the text and changed in one byte, periodic patterns, patterns
// as long as the text; patterns of 1 to 8 bytes, compared in a word, and
// longer ones, which take the Two-Way search and its table; and codes
// planted at every place where the search's steps meet.
#include "textio/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "textio/text.h"

namespace brindle4 {
namespace {

class Maker {
 public:
  explicit Maker(unsigned seed) : random_(seed) {}

  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  std::string Over(std::string_view alphabet, int size) {
    std::string out(static_cast<std::size_t>(size), ' ');
    for (char& c : out)
      c = alphabet[static_cast<std::size_t>(Below(static_cast<int>(alphabet.size())))];
    return out;
  }

  // A pattern for `text`: a piece of it, the piece changed in one byte, a
  // run of one byte, a repeated unit with another byte at its end or start,
  // or bytes at random.
  std::string PatternFor(const std::string& text, std::string_view alphabet, int longest) {
    const int m = 1 + Below(longest);
    switch (Below(5)) {
      case 0:
      case 1: {
        if (text.empty()) break;
        const int at = Below(static_cast<int>(text.size()));
        std::string piece = text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(m));
        if (Below(2) == 0)
          piece[static_cast<std::size_t>(Below(static_cast<int>(piece.size())))] ^= 1;
        return piece;
      }
      case 2:
        return std::string(static_cast<std::size_t>(m), alphabet[0]);
      case 3: {
        std::string unit = Over(alphabet, 1 + Below(3));
        std::string out;
        while (out.size() < static_cast<std::size_t>(m)) out += unit;
        out.resize(static_cast<std::size_t>(m));
        out[Below(2) == 0 ? 0 : out.size() - 1] =
            alphabet[static_cast<std::size_t>(Below(static_cast<int>(alphabet.size())))];
        return out;
      }
      default:
        break;
    }
    return Over(alphabet, m);
  }

 private:
  std::mt19937 random_;
};

// Checks the search of `pattern` in `text` from each start in `froms`, or
// from every start when it is empty.
void ExpectAgreement(const std::string& text, const std::string& pattern,
                     std::vector<std::size_t> froms = {}) {
  if (froms.empty()) {
    for (std::size_t from = 0; from <= text.size(); ++from) froms.push_back(from);
  }
  const PatternSearch search(pattern);
  for (const std::size_t from : froms) {
    const std::size_t expected = std::string_view(text).find(pattern, from);
    ASSERT_EQ(search.Find(text, from), expected)
        << "pattern \"" << pattern << "\" in \"" << text << "\" from " << from;
  }
}

TEST(PatternSearchTest, AgreesWithThePlainSearchOnShortTexts) {
  Maker make(1);
  for (const std::string_view alphabet :
       {std::string_view("a"), std::string_view("ab"), std::string_view("abc"),
        std::string_view("\0\xff", 2), std::string_view("\0\x01\x80\x81\xff", 5)}) {
    for (int round = 0; round < 1500; ++round) {
      const std::string text = make.Over(alphabet, make.Below(60));
      ExpectAgreement(text, make.PatternFor(text, alphabet, 20));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(PatternSearchTest, AgreesWithThePlainSearchOnLongTextsAndPatterns) {
  Maker make(2);
  for (const std::string_view alphabet :
       {std::string_view("a"), std::string_view("ab"), std::string_view("abc"),
        std::string_view("abcdefghij"), std::string_view("\x80\xff")}) {
    for (int round = 0; round < 400; ++round) {
      const std::string text = make.Over(alphabet, 200 + make.Below(2000));
      const std::string pattern = make.PatternFor(text, alphabet, 300);
      const std::size_t n = text.size();
      const std::size_t edge = n - std::min(n, pattern.size());
      ExpectAgreement(
          text, pattern,
          {0, 1, static_cast<std::size_t>(make.Below(static_cast<int>(n))),
           static_cast<std::size_t>(make.Below(static_cast<int>(n))), edge, edge + 1, n});
      if (HasFatalFailure()) return;
    }
  }
}

// Each answer from the start, from the planted place and from the place
// after each answer, against the plain search.
void ExpectEveryAnswer(const PatternSearch& search, const std::string& code,
                       const std::string& text, std::size_t planted) {
  const std::string_view plain(text);
  for (const std::size_t from : {planted, planted + 1}) {
    ASSERT_EQ(search.Find(text, from), plain.find(code, from))
        << "code \"" << code << "\" in \"" << text << "\" from " << from;
  }
  for (std::size_t from = 0;;) {
    const std::size_t expected = plain.find(code, from);
    ASSERT_EQ(search.Find(text, from), expected)
        << "code \"" << code << "\" in \"" << text << "\" from " << from;
    if (expected == PatternSearch::kNotFound) return;
    from = expected + 1;
  }
}

// Codes of 2 and 3 letters, random, periodic and in the shapes whose
// critical factorization is hard to find, planted in random texts of the
// same letters at every offset from the text's start to a few words before
// its end, so that the code meets every 8-byte boundary at each of its
// places; each planted whole, and with one byte changed, at an index that
// goes through the code as the offset moves.
TEST(PatternSearchTest, FindsCodesPlantedAtEveryOffset) {
  static constexpr std::string_view kHard[] = {"aabbbbbba", "abababbab", "babbbbbbb"};
  std::vector<std::size_t> lengths = {100, 257, 1000, 4000};
  for (std::size_t m = 1; m <= 64; ++m) lengths.push_back(m);
  const auto repeated = [](std::string_view unit, std::size_t m) {
    std::string out;
    while (out.size() < m) out += unit;
    return out.substr(0, m);
  };
  Maker make(21);
  for (const std::string_view alphabet : {std::string_view("ab"), std::string_view("abc")}) {
    for (const std::size_t m : lengths) {
      const int size = static_cast<int>(m);
      std::vector<std::string> codes;
      for (int k = 0; k < 2; ++k) {
        codes.push_back(make.Over(alphabet, size));
        codes.push_back(repeated(make.Over(alphabet, 1 + make.Below(5)), m));
      }
      for (const std::string_view hard : kHard) {
        codes.push_back(repeated(hard, m));
        codes.push_back(make.Over(alphabet, size)
                            .replace(m - std::min(m, hard.size()), hard.size(), hard.substr(0, m)));
      }
      const std::size_t places = m > 64 ? 24 : 72;
      for (const std::string& code : codes) {
        const PatternSearch search(code);
        for (std::size_t at = 0; at <= places; ++at) {
          std::string text = make.Over(alphabet, static_cast<int>(m + places));
          ExpectEveryAnswer(search, code, text.replace(at, m, code), at);
          text[at + at * 7 % m] ^= 'a' ^ 'b';
          ExpectEveryAnswer(search, code, text, at);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(PatternSearchTest, LongestPatternsAndTexts) {
  const std::string as(32766, 'A');
  static const struct {
    std::string text;
    std::string pattern;
    std::size_t found;
  } cases[] = {
      {as, std::string(32767, 'A'), PatternSearch::kNotFound},
      {as, as, 0},
      {as, std::string(15999, 'A') + "B", PatternSearch::kNotFound},
      {as.substr(1) + "B", std::string(15999, 'A') + "B", 32766 - 16000},
      {"B" + as.substr(1), "B" + std::string(15999, 'A'), 0},
      {as.substr(0, 20000) + "C" + as.substr(20001), std::string(9999, 'A') + "C", 10001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern.size());
    EXPECT_EQ(PatternSearch(c.pattern).Find(c.text), c.found);
  }
}

TEST(PatternSearchTest, FindFromKeepsItsEdges) {
  // FindFrom builds on the prepared search; the empty pattern and the
  // start are its own rules.
  TextSpace space;
  const Text text(space, "abcabc");
  EXPECT_EQ(FindFrom(6, text, Text()), 6);
  EXPECT_EQ(FindFrom(7, text, Text()), 0);
  EXPECT_EQ(FindFrom(1, Text(), Text()), 0);
  EXPECT_EQ(FindFrom(4, text, Text(space, "abc")), 4);
  EXPECT_EQ(FindFrom(5, text, Text(space, "abc")), 0);
  EXPECT_EQ(FailureOf([&] { FindFrom(0, text, text); }), 5);
}

}  // namespace
}  // namespace brindle4
