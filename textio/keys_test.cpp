#include "textio/keys.h"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/fake_platform.h"

namespace brindle4 {
namespace {

class KeysTest : public ::testing::Test {
 protected:
  KeysTest() {
    fake_.stdout_terminal = true;
    fake_.stdin_terminal = true;
  }

  FakePlatform fake_;
};

TEST_F(KeysTest, FirstCheckStartsTheWatchAndStopPutsItBack) {
  ConsoleWriter console(fake_, fake_);
  KeyCheck keys(fake_, console);
  EXPECT_FALSE(fake_.key_watch);
  keys.StatementCheck();
  EXPECT_TRUE(fake_.key_watch);
  keys.Stop();
  EXPECT_FALSE(fake_.key_watch);
}

TEST_F(KeysTest, EachKeyActsAtTheNextCheck) {
  ConsoleWriter console(fake_, fake_);
  KeyCheck keys(fake_, console);
  fake_.pending_keys.pause = true;
  keys.StatementCheck();
  EXPECT_EQ(fake_.pauses, 1);
  keys.StatementCheck();
  EXPECT_EQ(fake_.pauses, 1);

  fake_.pending_keys.printer_echo = true;
  keys.StatementCheck();
  console.ConsoleWriteLine(Text());
  EXPECT_EQ(fake_.printer, "\r\n");

  fake_.pending_keys.break_key = true;
  EXPECT_THROW(keys.StatementCheck(), BreakRequest);
  EXPECT_EQ(fake_.discards, 1);
}

// The fake platform with a key request hint, raised and lowered by the test.
class HintingPlatform : public FakePlatform {
 public:
  const volatile std::sig_atomic_t* KeyRequestHint() override { return &hint; }

  volatile std::sig_atomic_t hint = 0;
};

TEST(KeyHintTest, ChecksAskThePlatformOnlyWhileTheHintIsUp) {
  HintingPlatform fake;
  ConsoleWriter console(fake, fake);
  KeyCheck keys(fake, console);
  keys.StatementCheck();  // starts the watch and asks
  EXPECT_EQ(fake.takes, 1u);
  fake.pending_keys.break_key = true;
  for (int i = 0; i < 5; ++i) keys.StatementCheck();
  EXPECT_EQ(fake.takes, 1u);  // the hint is down: nothing came in
  fake.hint = 1;
  EXPECT_THROW(keys.StatementCheck(), BreakRequest);
  EXPECT_EQ(fake.takes, 2u);
  keys.Stop();
  fake.hint = 0;
  keys.StatementCheck();  // a new watch asks first
  EXPECT_EQ(fake.takes, 3u);
  EXPECT_TRUE(fake.key_watch);
}

TEST_F(KeysTest, KeyWaitOnlyWhenBothStreamsAreTheTerminal) {
  static const struct {
    bool stdin_terminal;
    bool stdout_terminal;
    const char* shown;
  } cases[] = {
      {true, true, "\r\nHit any key to return to system\r\n"},
      {false, true, ""},
      {true, false, ""},
      {false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stdin_terminal) + std::to_string(c.stdout_terminal));
    FakePlatform fake;
    fake.stdin_terminal = c.stdin_terminal;
    fake.stdout_terminal = c.stdout_terminal;
    ConsoleWriter console(fake, fake);
    KeyWait(fake, console);
    EXPECT_EQ(fake.Stdout(), c.shown);
    EXPECT_EQ(fake.key_waits, c.shown[0] != '\0' ? 1 : 0);
  }
}

}  // namespace
}  // namespace brindle4
