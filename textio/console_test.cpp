#include "textio/console.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/fake_platform.h"
#include "testing/code_page_437.h"
#include "testing/test_support.h"

namespace brindle4 {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  Text T(std::string_view bytes) { return Text(space_, bytes); }

  FakePlatform fake_;
  TextSpace space_;
};

TEST_F(ConsoleTest, RedirectedLinesEndInCrLfAndDropNul) {
  ConsoleWriter console(fake_, fake_);
  EXPECT_TRUE(console.redirected());
  EXPECT_EQ(console.width(), 80);
  console.ConsoleWrite(T("CODE NOT FOUND FOR "));
  // The length 7 is given because a plain literal would end at the NUL. At 19 + 7 = 26 columns the
  // text fits, so no line end comes first.
  console.ConsoleWriteLine(T(std::string("A\rB\nC\0D", 7)));
  EXPECT_EQ(fake_.stdout_writes,
            (std::vector<std::string>{"CODE NOT FOUND FOR ", "A\r\nB\r\nCD\r\n"}));
}

TEST_F(ConsoleTest, FitRuleOnEightyColumns) {
  // The 19-byte prefix, then a code: 61 bytes fill the line exactly, 62 do
  // not fit and start a new line.
  static const struct {
    bool terminal;
    std::size_t code;
    bool new_line;
  } cases[] = {{false, 61, false}, {false, 62, true}, {true, 61, false}, {true, 62, true}};
  // On a terminal a line filled to column 80 gets no second line end, as the wrap waits for a
  // further byte.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.terminal ? " on a terminal" : " redirected"));
    FakePlatform fake;
    fake.stdout_terminal = c.terminal;
    fake.columns = 80;
    ConsoleWriter console(fake, fake);
    console.ConsoleWrite(T("CODE NOT FOUND FOR "));
    console.ConsoleWriteLine(T(std::string(c.code, 'c')));
    const std::string code(c.code, 'c');
    EXPECT_EQ(fake.Stdout(),
              "CODE NOT FOUND FOR " + std::string(c.new_line ? "\r\n" : "") + code + "\r\n");
  }
}

TEST_F(ConsoleTest, RoomLeftCanBeNegativeOnRedirectedOutput) {
  ConsoleWriter console(fake_, fake_);
  // At column 0 the fit rule adds no line end, and redirected output is not wrapped, so all 100
  // bytes stay on one line.
  console.ConsoleWrite(T(std::string(100, 'x')));  // column 100, room -20
  console.ConsoleWrite(T(""));                     // 0 > -20: a line end first
  EXPECT_EQ(console.column(), 0);
  console.ConsoleWrite(T("y"));
  EXPECT_EQ(fake_.Stdout(), std::string(100, 'x') + "\r\ny");
}

// The fit rule breaks a line only from a nonzero column, so the one line end here is
// ConsoleWriteLine's own.
TEST_F(ConsoleTest, EmptyTextAtColumnZeroStaysPut) {
  ConsoleWriter console(fake_, fake_);
  console.ConsoleWrite(T(""));
  console.ConsoleWriteLine(T(""));
  EXPECT_EQ(fake_.Stdout(), "\r\n");
}

TEST_F(ConsoleTest, TerminalWidthIsMeasuredAndFullLineAdvancesOnce) {
  fake_.stdout_terminal = true;
  fake_.columns = 10;
  ConsoleWriter console(fake_, fake_);
  EXPECT_EQ(console.width(), 10);
  console.ConsoleWriteLine(T("0123456789"));
  // Twelve bytes at column 0 are not moved by the fit rule; the wrap comes when the A finds the
  // column at 10.
  console.ConsoleWriteLine(T("0123456789AB"));
  EXPECT_EQ(fake_.Stdout(), "0123456789\r\n0123456789\r\nAB\r\n");
}

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    fake_.stdout_terminal = true;
    fake_.stdin_terminal = true;
  }
  Text T(std::string_view bytes) { return Text(space_, bytes); }

  FakePlatform fake_;
  TextSpace space_;
};

TEST_F(ScreenTest, BytesShowAsTheirGlyphsOneColumnEach) {
  static const struct {
    std::string bytes;
    const char* shown;
  } cases[] = {
      {"\x82", "\xC3\xA9"},            // e acute
      {"\x1B[2J", "\xE2\x86\x90[2J"},  // an escape byte is a left arrow, not a control
      {std::string(1, '\0'), " "},
      {"\x07\x08\x09", "\xE2\x80\xA2\xE2\x97\x98\xE2\x97\x8B"},
      {"\x7F\xFF", "\xE2\x8C\x82\xC2\xA0"},
      {"\xB0\xDB\xE1", "\xE2\x96\x91\xE2\x96\x88\xC3\x9F"},
      {"AZ az", "AZ az"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    fake_.stdout_writes.clear();
    ConsoleWriter console(fake_, fake_);
    console.ConsoleWrite(T(c.bytes));
    EXPECT_EQ(fake_.Stdout(), c.shown);
    // The column counts bytes of the text, not of the UTF-8 output: 0x82 goes out as two bytes but
    // moves it by one.
    EXPECT_EQ(console.column(), static_cast<int>(c.bytes.size()));
  }
}

// Every byte value against the published table of the screen's character
// set: 13 and 10 are line ends, NUL an empty cell (a blank), every other
// byte its glyph, one column wide.
TEST_F(ScreenTest, EveryByteShowsAsItsGlyphInCodePage437) {
  for (const std::string_view row : code_page_437::kRows) {
    ASSERT_EQ(code_page_437::GlyphsOf(row).size(), 16u) << row;
  }
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    const bool line_end = byte == 13 || byte == 10;
    const std::string shown = line_end ? "\r\n" : byte == 0 ? " " : code_page_437::GlyphOf(byte);
    SCOPED_TRACE("byte " + std::to_string(value) + ", " + shown);
    fake_.stdout_writes.clear();
    ConsoleWriter console(fake_, fake_);
    console.ConsoleWrite(T(std::string(1, static_cast<char>(byte))));
    EXPECT_EQ(fake_.Stdout(), shown);
    EXPECT_EQ(console.column(), line_end ? 0 : 1);
  }
}

TEST_F(ScreenTest, CrAndLfInATextEachMoveToTheNextLine) {
  // The two bytes that show no glyph: each is a line end of its own, as
  // when redirected, so a CR LF in a code leaves an empty line.
  ConsoleWriter console(fake_, fake_);
  console.ConsoleWrite(T("CODE NOT FOUND FOR "));
  console.ConsoleWriteLine(T("A\rB\nC\r\nD"));
  EXPECT_EQ(fake_.Stdout(), "CODE NOT FOUND FOR A\r\nB\r\nC\r\n\r\nD\r\n");
  EXPECT_EQ(console.column(), 0);
}

TEST_F(ScreenTest, PrinterEchoGetsTheBytesShownWithCrLf) {
  ConsoleWriter console(fake_, fake_);
  console.ConsoleWriteLine(T("before"));
  console.TogglePrinterEcho();
  console.ConsoleWrite(T("CODE NOT FOUND FOR "));
  // The 10 in the text and the call's own line end give two 13 10 pairs; the printer gets the byte
  // 0x82 itself, not its UTF-8 glyph.
  console.ConsoleWriteLine(T("\x82\n"));
  console.WriteUnfitted("*Break*");  // the report and the break mark are not echoed
  console.TogglePrinterEcho();
  console.ConsoleWriteLine(T("after"));
  EXPECT_EQ(fake_.printer, "CODE NOT FOUND FOR \x82\r\n\r\n");
}

TEST_F(ScreenTest, NoPrinterEchoOnRedirectedOutput) {
  fake_.stdout_terminal = false;
  ConsoleWriter console(fake_, fake_);
  console.TogglePrinterEcho();
  console.ConsoleWriteLine(T("x"));
  EXPECT_EQ(fake_.printer, "");
}

TEST_F(ScreenTest, PrinterFailureIsRaisedAtTheConsoleWrite) {
  ConsoleWriter console(fake_, fake_);
  console.TogglePrinterEcho();
  fake_.printer_failure = 24;
  EXPECT_EQ(FailureOf([&] { console.ConsoleWriteLine(T("x")); }), 24);
  // Emit writes to the screen before the printer, so the text is already out when the failure is
  // raised.
  EXPECT_EQ(fake_.Stdout(), "x\r\n");
}

}  // namespace
}  // namespace brindle4
