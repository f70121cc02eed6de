// Reading lines and items through the channel table, on files held by the
// fake platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "testing/test_support.h"
#include "textio/channels.h"
#include "textio/number.h"

namespace brindle4 {
namespace {

// Puts known bytes into an in-memory file, reads them back as lines, text items and numbers
// through a channel table, and compares each value or failure number with the expected one. A read
// is named by one letter and rendered as a string, so a whole sequence fits in a short table row.
// The larger random inputs are checked against a second, slower reader that follows the same rules
// byte by byte. The fake's call log shows in addition how many blocks were fetched. Tests that
// reuse channel 1 must close it before they open it again.
class InputChannelTest : public ::testing::Test {
 protected:
  Text T(std::string_view bytes) { return Text(space_, bytes); }

  // Channel 1 must be closed at this point: opening a number that is in use raises 55, which would
  // escape from here and fail the test.
  void OpenWith(std::string bytes) {
    fake_.files["f"] = std::move(bytes);
    table_.OpenForReading(T("f"), 1);
  }

  // Performs one read of `kind` (L line, T text item, N number item) and
  // renders its result, "!n" for failure n.
  std::string Read(char kind) {
    try {
      if (kind == 'L') return std::string(table_.ReadLine(1).view());
      if (kind == 'T') return std::string(table_.ReadTextItem(1).view());
      char number[32];
      // Nine significant digits tell any two single-precision values apart, so equal strings mean
      // equal numbers. When the read raises, the catch below supplies the result and the buffer is
      // never used.
      std::snprintf(number, sizeof number, "%.9g", table_.ReadNumberItem(1));
      return number;
    } catch (const Failure& failure) {
      return "!" + std::to_string(failure.number());
    }
  }

  FakePlatform fake_;
  TextSpace space_;
  // Declared last, so it is destroyed first, while the platform and text space it was built on
  // still exist.
  ChannelTable table_{fake_, space_};
};

TEST_F(InputChannelTest, ReadsByTheByteRules) {
  // Each case: the file's bytes, the reads made (L line, T text item,
  // N number item) and what each gives; "!62" is failure 62.
  static const struct {
    const char* name;
    // A std::string, since some cases hold NUL bytes and pass their length explicitly. In the
    // cases with 0x1A the literal is split behind it, because the hex escape would otherwise take
    // the C and D that follow as further digits.
    std::string bytes;
    const char* reads;
    // Needs one entry for each letter in reads; at() throws on a missing entry, so a short list
    // fails the test instead of reading past its end.
    std::vector<std::string> results;
  } cases[] = {
      {"CR LF ends a line", "ABC\r\nDEF", "LL", {"ABC", "DEF"}},
      {"CR alone ends a line", "ABC\rDEF", "LL", {"ABC", "DEF"}},
      {"empty line", "\r\nX", "LL", {"", "X"}},
      {"LF is kept", "ABC\nDEF\r\nG", "LL", {"ABC\nDEF", "G"}},
      {"CR after LF is kept", "ABC\n\rDEF\r\nG", "LL", {"ABC\n\rDEF", "G"}},
      {"LF run then CR", "A\n\n\rB\rC", "LL", {"A\n\n\rB", "C"}},
      {"NUL dropped", std::string("A\0B\r\nC", 6), "LL", {"AB", "C"}},
      {"last line without end", "ABC", "LL", {"ABC", "!62"}},
      {"SUB ends the data",
       "AB\x1A"
       "CD\r\n",
       "LLT",
       {"AB", "!62", "!62"}},
      {"SUB at line start",
       "\x1A"
       "CD\r\n",
       "L",
       {"!62"}},
      {"empty file", "", "LTN", {"!62", "!62", "!62"}},
      {"CR then end", "A\r", "LL", {"A", "!62"}},
      {"CR CR", "A\r\rB", "LLL", {"A", "", "B"}},
      {"text items", "  ABC , DEF\r\nG", "TTL", {"ABC", "DEF", "G"}},
      {"empty item before line end", "ABC, \r\nDEF", "TTT", {"ABC", "", "DEF"}},
      {"blank line text", "\r\nX", "TL", {"", "X"}},
      {"blank line number", "\r\nX", "NL", {"0", "X"}},
      {"quoted item", "\"A,B\" ,C", "TT", {"A,B", "C"}},
      {"quoted holds line ends", "\"A\r\nB\"\r\nC", "TL", {"A\r\nB", "C"}},
      {"quoted to the end", "\"AB", "TT", {"AB", "!62"}},
      {"NUL dropped in quoted", std::string("\"A\0B\0\",C", 8), "TT", {"AB", "C"}},
      {"NUL dropped in plain", std::string("\0A\0B\0,C", 7), "TT", {"AB", "C"}},
      {"NUL dropped in number",
       std::string("1\0"
                   "2\0,3",
                   6),
       "NN",
       {"12", "3"}},
      {"quote inside plain", "AB\"C\"D,E", "TT", {"AB\"C\"D", "E"}},
      {"tab then quote", "\t\"Q R\"S,E", "TT", {"Q R", "E"}},
      {"tabs around", "\tX\t\r\nY", "TL", {"X\t", "Y"}},
      {"trailing spaces dropped", "X  \r\nY", "TL", {"X", "Y"}},
      {"LF dropped in text", "ABC\nDEF\r\nG", "TL", {"ABCDEF", "G"}},
      {"CR after LF run in text", "AB\n\rCD\r\nG", "TL", {"ABCD", "G"}},
      {"numbers end at a space", "12 34\r\nX", "NNL", {"12", "34", "X"}},
      {"exponent", "1.5E3", "N", {"1500"}},
      {"comma after number", "-7,8", "NN", {"-7", "8"}},
      {"number stops at letters", "12AB\r\nX", "NL", {"12", "X"}},
      {"word as number", "HELLO\r\nX", "NL", {"0", "X"}},
      {"overflow", "1E39\r\nX", "NL", {"!6", "X"}},
      {"LF inside number", "1\n2\r\nX", "NL", {"12", "X"}},
      {"spaces then end", "X\r\n   ", "TT", {"X", "!62"}},
      {"line end then LF", "X\r\n\n", "TTT", {"X", "", "!62"}},
      {"number then spaces and comma", "5  ,6", "NN", {"5", "6"}},
      {"number then spaces and word", "5  AB\r\n", "NT", {"5", "AB"}},
      {"items then line", "A,B\r\nC\r\n", "TLL", {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    table_.CloseAll();
    OpenWith(c.bytes);
    for (std::size_t i = 0; c.reads[i] != '\0'; ++i) {
      EXPECT_EQ(Read(c.reads[i]), c.results.at(i)) << "read " << i + 1;
    }
  }
}

TEST_F(InputChannelTest, ReadsAcrossBlockBoundaries) {
  // The file is read in 512-byte blocks; a CR at the end of one block meets
  // its LF, or the byte it pushes back, at the start of the next.
  const std::string first(511, 'a');
  // With the first text the byte behind the CR is a LF and is consumed; with the second it is B,
  // which must be pushed back into the newly read block and open the next line.
  for (const std::string& after_cr : {std::string("\nB\r\n"), std::string("B\r\n")}) {
    SCOPED_TRACE(after_cr.size());
    table_.CloseAll();
    // Cleared after the close, so that the log compared below starts with the open.
    fake_.calls.clear();
    // The 511 letters and the CR fill the first block exactly. Finishing the CR therefore needs
    // the second block, and the line has to be saved from the buffer before that block overwrites
    // it. The second line ends inside that block, so a third read would be an error.
    OpenWith(first + "\r" + after_cr);
    EXPECT_EQ(Read('L'), first);
    EXPECT_EQ(Read('L'), "B");
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"OpenToRead f", "Read f", "Read f"}));
  }
}

// The byte rules taken one byte at a time, as they are written: the model
// that the channel, which moves runs of bytes at once, must agree with in
// every result and in the blocks it reads.
class ByteModel {
 public:
  explicit ByteModel(std::string bytes) : bytes_(std::move(bytes)) {}

  // Takes the same letters and renders failures and numbers in the same way as the fixture's Read,
  // so the two results can be compared as strings.
  std::string Read(char kind) {
    try {
      if (kind == 'L') return ReadLine();
      const int byte = TakeItemStart();
      std::string raw;
      if (kind == 'T') {
        if (byte == '"') {
          // A missing closing quotation mark is no failure: the end of the data closes the item
          // too. Commas and line ends are ordinary bytes here, and a NUL is dropped.
          for (int b = Take(); b != '"' && b != kEnd; b = Take()) {
            if (b != 0) Retain(raw, b);
          }
          FinishItem();
          return raw;
        }
        ReadPlain(false, byte, raw);
        return PlainValueOf(raw);
      }
      ReadPlain(true, byte, raw);
      char number[32];
      std::snprintf(number, sizeof number, "%.9g", ConvertNumberItem(raw));
      return number;
    } catch (const Failure& failure) {
      return "!" + std::to_string(failure.number());
    }
  }

  /// The 512-byte blocks read so far, the last one empty at the end.
  int blocks() const { return blocks_; }

 private:
  static constexpr int kEnd = -1;

  int Take() {
    if (end_) return kEnd;
    // Positions count from the start of the whole file, and limit_ is where the current block
    // ends. For 1000 bytes it goes from 0 to 512 to 1000; the next attempt gets an empty block and
    // sets the end mark, which makes three blocks.
    if (position_ == limit_) {
      // Counted before the size is known, because the channel also makes a read call to learn that
      // the file has ended.
      ++blocks_;
      limit_ = std::min(position_ + 512, bytes_.size());
      if (limit_ == position_) {
        end_ = true;
        return kEnd;
      }
    }
    const int byte = static_cast<unsigned char>(bytes_[position_++]);
    // Once the mark is set, later calls return at the top, so bytes behind the 0x1A are not
    // delivered and no further block is counted.
    if (byte == 0x1A) {
      --position_;
      end_ = true;
      return kEnd;
    }
    return byte;
  }
  void PushBack() { --position_; }
  static void Retain(std::string& raw, int byte) {
    // The longest result is 32766 bytes. The byte that fails has already been taken, so the next
    // read starts behind it; the channel has to leave its position at the same place after a
    // failure.
    if (raw.size() + 1 >= 32767) throw Failure(5);
    raw.push_back(static_cast<char>(byte));
  }
  void FinishCr() {
    const int byte = Take();
    if (byte != '\n' && byte != kEnd) PushBack();
  }
  // Takes at most one separator. In "5  ,6" the spaces and the comma go, while in "12 34" the 3 is
  // pushed back and starts the next item.
  void FinishItem() {
    int byte = Take();
    while (byte == ' ') byte = Take();
    if (byte == '\r') {
      FinishCr();
    } else if (byte != ',' && byte != kEnd) {
      PushBack();
    }
  }
  // Skips spaces but not TABs; a leading TAB becomes part of the raw item and is removed later by
  // PlainValueOf.
  int TakeItemStart() {
    int byte = Take();
    while (byte == ' ') byte = Take();
    if (byte == kEnd) throw Failure(62);
    return byte;
  }
  std::string ReadLine() {
    int byte = Take();
    // The end is a failure only before the first byte. An unterminated "ABC" is returned as a
    // line, and the read after it raises 62.
    if (byte == kEnd) throw Failure(62);
    std::string line;
    while (byte != kEnd) {
      if (byte == '\r') {
        FinishCr();
        break;
      }
      if (byte == '\n') {
        while (byte == '\n') {
          Retain(line, byte);
          byte = Take();
        }
        if (byte == '\r') {
          Retain(line, byte);
          byte = Take();
        }
        // The byte behind the run goes through all the rules again. In LF CR CR, for example, the
        // first CR is kept and the second ends the line.
        continue;
      }
      if (byte != 0) Retain(line, byte);
      byte = Take();
    }
    return line;
  }
  // Text and numbers differ in two ways: a space ends a number but stays in a text, and LF bytes
  // are kept for a number but dropped from a text. The first byte arrives as an argument because
  // the caller has already taken it.
  void ReadPlain(bool number, int byte, std::string& raw) {
    while (byte != kEnd) {
      if (byte == ',') return;
      if (byte == '\r') {
        FinishCr();
        return;
      }
      if (byte == ' ' && number) {
        FinishItem();
        return;
      }
      if (byte == '\n') {
        while (byte == '\n') {
          if (number) Retain(raw, byte);
          byte = Take();
        }
        if (byte == '\r') byte = Take();
        continue;
      }
      if (byte != 0) Retain(raw, byte);
      byte = Take();
    }
  }
  // A TAB is stripped in front but not behind, so TAB X TAB gives X TAB. Without a second
  // quotation mark, find returns npos and the value runs to the end of the item.
  static std::string PlainValueOf(std::string_view raw) {
    const std::size_t first = raw.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    raw.remove_prefix(first);
    if (raw.front() == '"') {
      raw.remove_prefix(1);
      return std::string(raw.substr(0, raw.find('"')));
    }
    return std::string(raw.substr(0, raw.find_last_not_of(' ') + 1));
  }

  std::string bytes_;
  std::size_t position_ = 0;
  std::size_t limit_ = 0;
  bool end_ = false;
  int blocks_ = 0;
};

TEST_F(InputChannelTest, AgreesWithTheByteRulesTakenOneByteAtATime) {
  // The fixed seed gives the same files and reads on every run, so a mismatch can be repeated.
  std::mt19937 random(5);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Mostly letters, with every byte that the rules treat apart; files of up
  // to three blocks, and long lines at the length limit.
  const std::string special("\r\n\0 ,\"\t1.", 9);
  std::vector<std::string> files;
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    const int size = below(1600);
    for (int i = 0; i < size; ++i) {
      const int pick = below(100);
      // Out of 100 picks, 70 give A, B or C, 29 a special byte and one a 0x1A, which cuts off the
      // rest of that file for both readers.
      bytes += pick < 70 ? static_cast<char>('A' + below(3))
               : pick < 99
                   ? special[static_cast<std::size_t>(below(static_cast<int>(special.size())))]
                   : '\x1a';
    }
    files.push_back(bytes);
  }
  // These lengths lie on both sides of the limit: 32766 bytes fit and 32767 do not. The endings
  // shift the edge: after 32765 letters the first LF of a run still fits and the second raises 5,
  // while NUL bytes add nothing to the length.
  for (const std::size_t length : {32765u, 32766u, 32767u}) {
    for (const std::string& end : {std::string("\r\n"), std::string("\n\n\r\n"),
                                   std::string("\0\0\r", 3), std::string("\"x,")}) {
      files.push_back(std::string(length, 'x') + end + "tail\r\n");
      // Inside the quotation marks a CR LF is data and counts towards the limit; the ending that
      // begins with a quotation mark closes the item instead.
      files.push_back("\"" + std::string(length, 'q') + end + "tail\r\n");
    }
  }
  for (const std::string& bytes : files) {
    table_.CloseAll();
    fake_.calls.clear();
    OpenWith(bytes);
    ByteModel model(bytes);
    std::string reads;
    // Of five equally likely picks, two are lines, two text items and one a number. Reading goes
    // on after failures, which also compares the position each failure leaves behind.
    for (int i = 0; i < 40; ++i) reads += "LLTTN"[below(5)];
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const std::string expected = model.Read(reads[i]);
      // Stops at the first difference, since the two readers would then stand at different bytes
      // and later results would mean little.
      ASSERT_EQ(Read(reads[i]), expected)
          << "read " << i + 1 << " (" << reads[i] << ") of \"" << bytes.substr(0, 200) << "\"";
      // One logged call is the open; the rest are block reads. Comparing after each read catches a
      // block fetched too early even when the values agree.
      ASSERT_EQ(static_cast<int>(fake_.calls.size()) - 1, model.blocks()) << "read " << i + 1;
    }
  }
}

TEST_F(InputChannelTest, TooLongLinesAndItemsRaise5) {
  OpenWith(std::string(32766, 'x') + "\r\n" + std::string(32767, 'y') + "\r\n");
  EXPECT_EQ(Read('L').size(), 32766u);
  EXPECT_EQ(Read('L'), "!5");
  table_.CloseChannels({1});
  OpenWith(std::string(40000, 'z'));
  EXPECT_EQ(Read('T'), "!5");
}

TEST_F(InputChannelTest, FailedReadLeavesDestinationAndRaises14WhenSpaceIsFull) {
  TextSpace small(8);
  ChannelTable table(fake_, small);
  fake_.files["f"] = "12345\r\n123456789\r\nabc\r\n";
  table.OpenForReading(Text(small, "f"), 1);  // the name takes one byte
  Text record = table.ReadLine(1);
  // Nine bytes cannot fit into a space of eight. The failure is raised before the assignment takes
  // place, so record keeps the line it already held.
  EXPECT_EQ(FailureOf([&] { record = table.ReadLine(1); }), 14);
  EXPECT_EQ(record.view(), "12345");
}

TEST_F(InputChannelTest, ChecksTheChannelFirst) {
  fake_.files["out"] = "";
  table_.OpenForWriting(T("out"), 2);
  EXPECT_EQ(Read('L'), "!52");  // channel 1 is not open
  EXPECT_EQ(FailureOf([&] { table_.ReadLine(0); }), 52);
  EXPECT_EQ(FailureOf([&] { table_.ReadLine(256); }), 52);
  // Channel 2 is open, but for writing; reading an item from it gives the same number as reading
  // past the end.
  EXPECT_EQ(FailureOf([&] { table_.ReadTextItem(2); }), 62);
  EXPECT_EQ(FailureOf([&] { table_.ReadNumberItem(2); }), 62);
}

TEST_F(InputChannelTest, OpeningChecksInOrder) {
  fake_.files["f"] = "x";
  // The rows share one table and depend on their order: "F" opens file "f" on channel 1, which is
  // why the next row raises 55. The row with "a*b" and channel 0 shows that the name is checked
  // before the channel number.
  static const struct {
    const char* name;
    int channel;
    int failure;
  } cases[] = {
      {"", 0, 52},        {"a*b", 0, 64}, {"f", 0, 52}, {"f", 256, 52}, {"missing", 1, 53},
      {"nodir/f", 1, 76}, {"F", 1, 0},    {"f", 1, 55}, {"f", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.channel));
    EXPECT_EQ(FailureOf([&] { table_.OpenForReading(T(c.name), c.channel); }), c.failure);
  }
  EXPECT_TRUE(table_.IsOpen(1));
  EXPECT_TRUE(table_.IsOpen(2));
}

TEST_F(InputChannelTest, ChannelsOnOneFileReadIndependently) {
  fake_.files["f"] = "A\r\nB\r\n";
  table_.OpenForReading(T("f"), 1);
  // Each channel keeps its own position, so channel 7 still starts at A after channel 1 has read
  // both lines.
  table_.OpenForReading(T("f"), 7);
  EXPECT_EQ(table_.ReadLine(1).view(), "A");
  EXPECT_EQ(table_.ReadLine(1).view(), "B");
  EXPECT_EQ(table_.ReadLine(7).view(), "A");
}

TEST_F(InputChannelTest, RefusedCloseStillReleasesTheChannel) {
  fake_.files["f"] = "A\r\n";
  table_.OpenForReading(T("f"), 1);
  fake_.FailOn("Close f", 57);
  EXPECT_EQ(FailureOf([&] { table_.CloseChannels({1}); }), 57);
  EXPECT_FALSE(table_.IsOpen(1));
  EXPECT_EQ(fake_.open_files(), 0u);
  table_.OpenForReading(T("f"), 1);  // the number is free again
  EXPECT_EQ(table_.ReadLine(1).view(), "A");
}

TEST_F(InputChannelTest, ChannelsLeftOpenAreLetGoWhenTheTableGoes) {
  // Neither a refused close nor what a writing channel still holds may
  // escape from the table's end.
  fake_.files["in"] = "A\r\n";
  fake_.files["out"] = "old";
  {
    // The inner scope ends the table's life before the checks. An exception leaving its destructor
    // would terminate the whole test program.
    ChannelTable table(fake_, space_);
    table.OpenForReading(T("in"), 1);
    table.OpenForWriting(T("out"), 2);
    table.WriteLine(2, T("never written"));
    fake_.FailOn("Close in", 75);
    fake_.FailOn("Close out", 75);
  }
  EXPECT_EQ(fake_.open_files(), 0u);
  EXPECT_EQ(fake_.files["out"], "old");
}

}  // namespace
}  // namespace brindle4
