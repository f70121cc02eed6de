#include "textio/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace brindle4 {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  Text T(std::string_view bytes) { return Text(space_, bytes); }

  FakePlatform fake_;
  TextSpace space_;
};

TEST_F(ConsoleTest, RedirectedLinesEndInCrLfAndDropNul) {
  ConsoleWriter console(fake_);
  EXPECT_TRUE(console.redirected());
  EXPECT_EQ(console.width(), 80);
  console.ConsoleWrite(T("CODE NOT FOUND FOR "));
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
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.terminal ? " on a terminal" : " redirected"));
    FakePlatform fake;
    fake.stdout_terminal = c.terminal;
    fake.columns = 80;
    ConsoleWriter console(fake);
    console.ConsoleWrite(T("CODE NOT FOUND FOR "));
    console.ConsoleWriteLine(T(std::string(c.code, 'c')));
    const std::string code(c.code, 'c');
    EXPECT_EQ(fake.Stdout(),
              "CODE NOT FOUND FOR " + std::string(c.new_line ? "\r\n" : "") + code + "\r\n");
  }
}

TEST_F(ConsoleTest, RoomLeftCanBeNegativeOnRedirectedOutput) {
  ConsoleWriter console(fake_);
  console.ConsoleWrite(T(std::string(100, 'x')));  // column 100, room -20
  console.ConsoleWrite(T(""));                    // 0 > -20: a line end first
  EXPECT_EQ(console.column(), 0);
  console.ConsoleWrite(T("y"));
  EXPECT_EQ(fake_.Stdout(), std::string(100, 'x') + "\r\ny");
}

TEST_F(ConsoleTest, EmptyTextAtColumnZeroStaysPut) {
  ConsoleWriter console(fake_);
  console.ConsoleWrite(T(""));
  console.ConsoleWriteLine(T(""));
  EXPECT_EQ(fake_.Stdout(), "\r\n");
}

TEST_F(ConsoleTest, TerminalWidthIsMeasuredAndFullLineAdvancesOnce) {
  fake_.stdout_terminal = true;
  fake_.columns = 10;
  ConsoleWriter console(fake_);
  EXPECT_EQ(console.width(), 10);
  console.ConsoleWriteLine(T("0123456789"));
  console.ConsoleWriteLine(T("0123456789AB"));
  EXPECT_EQ(fake_.Stdout(), "0123456789\r\n0123456789\r\nAB\r\n");
}

}  // namespace
}  // namespace brindle4
