#include "textio/keys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace brindle4 {
namespace {

constexpr Key kCtrlC = Key::kCtrlC;
constexpr Key kCtrlBreak = Key::kCtrlBreak;
constexpr Key kCtrlS = Key::kCtrlS;
constexpr Key kPause = Key::kPause;
constexpr Key kCtrlP = Key::kCtrlP;
constexpr Key kInsert = Key::kInsert;
constexpr Key kShift = Key::kShiftAlone;
constexpr Key kX = Key::kOther;

// A keyboard check on the fake, on a terminal, that tells what each check
// did: "break", "echo" (the printer echo switched) and "waited N" (the run
// held for N waits for keys), in that order, joined by spaces.
class KeysTest : public ::testing::Test {
 protected:
  template <typename Check>
  std::string Effect(Check check) {
    const std::size_t awaits = fake_.awaits;
    const bool echo = EchoOn();
    std::string effect;
    try {
      check();
    } catch (const BreakRequest&) {
      effect = "break";
    }
    if (EchoOn() != echo) effect += effect.empty() ? "echo" : " echo";
    if (fake_.awaits != awaits) {
      effect += (effect.empty() ? "waited " : " waited ") + std::to_string(fake_.awaits - awaits);
    }
    return effect;
  }
  std::string Statement() {
    return Effect([&] { keys_.StatementCheck(); });
  }
  std::string Block() {
    return Effect([&] { keys_.BlockCheck(); });
  }

  /// Schedules `keys` for the waits of a pause, one list per wait.
  void WhilePaused(const std::vector<std::vector<Key>>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      fake_.keys_at_await[fake_.awaits + i + 1] = keys[i];
  }

  /// Whether the printer echo is on: a line shown reaches the printer.
  bool EchoOn() {
    const std::size_t printed = fake_.printer.size();
    console_.ConsoleWriteLine(Text());
    return fake_.printer.size() != printed;
  }

  /// The fake with both standard streams the terminal.
  static FakePlatform OnTerminal() {
    FakePlatform fake;
    fake.stdout_terminal = true;
    fake.stdin_terminal = true;
    return fake;
  }

  FakePlatform fake_ = OnTerminal();
  ConsoleWriter console_{fake_, fake_};
  KeyCheck keys_{fake_, console_};
};

TEST_F(KeysTest, FirstCheckStartsTheWatchAndStopPutsItBack) {
  for (const bool block : {false, true}) {
    SCOPED_TRACE(block ? "a block check first" : "a statement check first");
    KeyCheck keys(fake_, console_);
    EXPECT_FALSE(fake_.key_watch);
    block ? keys.BlockCheck() : keys.StatementCheck();
    EXPECT_TRUE(fake_.key_watch);
    keys.Stop();
    EXPECT_FALSE(fake_.key_watch);
  }
}

TEST_F(KeysTest, WhatEachKeyDoesAtAStatementCheck) {
  static const struct {
    const char* what;
    std::vector<Key> typed;                      // before the first check
    std::vector<std::vector<Key>> while_paused;  // what each wait of a pause gets
    const char* first;                           // what the first check does
    const char* second;                          // and the next one, with no key typed
  } cases[] = {
      {"no key", {}, {}, "", ""},
      {"Ctrl+C", {kCtrlC}, {}, "break", ""},
      {"Ctrl+Break", {kCtrlBreak}, {}, "break", ""},
      {"Ctrl+P", {kCtrlP}, {}, "echo", ""},
      {"Ctrl+P twice: one press", {kCtrlP, kCtrlP}, {}, "echo", ""},
      {"other keys are discarded", {kX, kInsert, kShift, kX}, {}, "", ""},
      {"Ctrl+S holds until a key", {kCtrlS}, {{kX}}, "waited 1", ""},
      {"Pause holds until a key", {kPause}, {{kX}}, "waited 1", ""},
      {"the pause holds on through Insert, Shift and the pause keys",
       {kCtrlS},
       {{kInsert}, {kShift}, {kCtrlS}, {kPause}, {kX}},
       "waited 5",
       ""},
      {"Ctrl+C during the pause ends only the pause", {kCtrlS}, {{kCtrlC}}, "waited 1", ""},
      {"Ctrl+Break during the pause ends only the pause", {kCtrlS}, {{kCtrlBreak}}, "waited 1", ""},
      {"the key that ends the pause is discarded", {kCtrlS}, {{kCtrlP}}, "waited 1", ""},
      {"keys behind the pause key are the pause's", {kCtrlS, kCtrlP}, {}, "", ""},
      {"keys behind the key that ends the pause wait for the next check",
       {kCtrlS, kInsert, kX, kCtrlP},
       {},
       "",
       "echo"},
      {"a break behind the pause key ends the pause", {kCtrlS, kCtrlC}, {}, "", ""},
      {"a break before the pause key breaks", {kCtrlC, kCtrlS}, {}, "break", ""},
      {"echo and pause", {kCtrlP, kCtrlS}, {{kX}}, "echo waited 1", ""},
      {"a pause with no key to come ends", {kCtrlS}, {}, "waited 1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.pending_keys = c.typed;
    WhilePaused(c.while_paused);
    EXPECT_EQ(Statement(), c.first);
    EXPECT_EQ(Statement(), c.second);
    if (EchoOn()) fake_.pending_keys = {kCtrlP};  // the echo off again for the next case
    Statement();
    fake_.keys_at_await.clear();
  }
}

TEST_F(KeysTest, BlockCheckTakesOnlyABreakAndLeavesTheRestForTheStatementCheck) {
  static const struct {
    const char* what;
    std::vector<Key> typed;
    std::vector<std::vector<Key>> while_paused;
    const char* block;      // what the block check does
    const char* statement;  // and the statement check after it
  } cases[] = {
      {"Ctrl+C", {kCtrlC}, {}, "break", ""},
      {"Ctrl+Break behind another key", {kCtrlP, kCtrlBreak}, {}, "break", ""},
      {"Ctrl+P", {kCtrlP}, {}, "", "echo"},
      {"Ctrl+S", {kCtrlS}, {{kX}}, "", "waited 1"},
      {"a break behind the pause key is the pause's", {kCtrlS, kCtrlC}, {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.pending_keys = c.typed;
    WhilePaused(c.while_paused);
    EXPECT_EQ(Block(), c.block);
    EXPECT_EQ(Statement(), c.statement);
    if (EchoOn()) fake_.pending_keys = {kCtrlP};
    Statement();
    fake_.keys_at_await.clear();
  }
}

TEST_F(KeysTest, TheBreakDiscardsThePendingKeystrokes) {
  fake_.pending_keys = {kX, kCtrlC, kCtrlP};
  EXPECT_EQ(Block(), "break");
  EXPECT_EQ(fake_.discards, 1);
  EXPECT_EQ(Statement(), "");  // the Ctrl+P behind it went with it
}

TEST_F(KeysTest, ASignalThatAsksTheProgramToEndEndsTheRunAtEitherCheckAndInThePause) {
  static const struct {
    const char* what;
    bool block;  // at a block check, else at a statement check
    std::vector<Key> typed;
    bool during_pause;  // the signal comes while the pause waits
  } cases[] = {
      {"at a statement check", false, {}, false},
      {"at a block check", true, {}, false},
      {"before a break typed with it", false, {kCtrlC}, false},
      {"during the pause", false, {kCtrlS}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    ConsoleWriter console(fake, fake);
    KeyCheck keys(fake, console);
    fake.pending_keys = c.typed;
    if (c.during_pause) {
      fake.end_signal_at_await[1] = SIGTERM;
    } else {
      fake.end_signal_at_take[1] = SIGTERM;
    }
    try {
      c.block ? keys.BlockCheck() : keys.StatementCheck();
      ADD_FAILURE() << "the run goes on";
    } catch (const EndRequest& end) {
      EXPECT_EQ(end.signal, SIGTERM);
    }
    EXPECT_EQ(fake.discards, 0);
  }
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
    fake.keys_at_await[1] = {kX};
    ConsoleWriter console(fake, fake);
    KeyCheck keys(fake, console);
    keys.KeyWait();
    EXPECT_EQ(fake.Stdout(), c.shown);
    const int waited = c.shown[0] != '\0' ? 1 : 0;
    EXPECT_EQ(fake.awaits, static_cast<std::size_t>(waited));
    EXPECT_EQ(fake.lingers, waited);
    EXPECT_EQ(fake.discards, waited);
  }
}

TEST_F(KeysTest, KeyWaitEndsAtAnyKeyButAModifierAlone) {
  static const struct {
    const char* what;
    std::vector<std::vector<Key>> keys;  // what each wait gets
    std::size_t waits;
  } cases[] = {
      {"a letter", {{kX}}, 1},
      {"Ctrl+C", {{kCtrlC}}, 1},
      {"Insert", {{kInsert}}, 1},
      {"the pause key", {{kCtrlS}}, 1},
      {"Shift, then a letter", {{kShift}, {kShift}, {kX}}, 3},
      {"no key can come", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.stdin_terminal = true;
    fake.stdout_terminal = true;
    for (std::size_t i = 0; i < c.keys.size(); ++i) fake.keys_at_await[i + 1] = c.keys[i];
    ConsoleWriter console(fake, fake);
    KeyCheck keys(fake, console);
    keys.KeyWait();
    EXPECT_EQ(fake.awaits, c.waits);
    EXPECT_EQ(fake.Stdout(), "\r\nHit any key to return to system\r\n");
  }
}

// A signal that came while the run was ending (a break or a report being
// written): no key wait, and no prompt that could wait for the terminal.
TEST_F(KeysTest, NoKeyWaitOnceASignalAskedTheProgramToEnd) {
  fake_.end_signal_at_take[1] = SIGTERM;
  std::vector<Key> taken;
  fake_.TakeKeys(taken);
  ASSERT_EQ(fake_.EndSignal(), SIGTERM);
  fake_.keys_at_await[1] = {kX};
  keys_.KeyWait();
  EXPECT_EQ(fake_.awaits, 0u);
  EXPECT_EQ(fake_.lingers, 0);
  EXPECT_EQ(fake_.Stdout(), "");
}

TEST_F(KeysTest, ASignalThatAsksTheProgramToEndEndsTheKeyWait) {
  fake_.end_signal_at_await[1] = SIGTERM;
  fake_.keys_at_await[2] = {kX};
  keys_.KeyWait();
  EXPECT_EQ(fake_.awaits, 1u);
  EXPECT_EQ(fake_.EndSignal(), SIGTERM);
  EXPECT_EQ(fake_.Stdout(), "\r\nHit any key to return to system\r\n");
}

// A run's files: each block read checks the keys, and so does a read that
// a key or a signal cut short before it reads again.
TEST_F(KeysTest, ReadsOfKeyCheckedFilesCheckForABreak) {
  fake_.files["scan.out"] = "line\r\n";
  KeyCheckedFiles files(fake_, keys_);
  const FileName name{0, false, {"scan.out"}};
  char block[512];

  fake_.InterruptCall(2);  // call 1 is the open
  const std::unique_ptr<File> first = files.OpenToRead(name);
  EXPECT_EQ(first->Read(block).count, 6u);  // looked at the keys, read, was cut short, read again
  EXPECT_EQ(fake_.takes, 2u);
  EXPECT_EQ(fake_.calls,
            (std::vector<std::string>{"OpenToRead scan.out", "Read scan.out", "Read scan.out"}));

  fake_.InterruptCall(5);
  fake_.keys_at_take[4] = {kCtrlC};  // comes while the read waits
  const std::unique_ptr<File> second = files.OpenToRead(name);
  EXPECT_THROW(second->Read(block), BreakRequest);
  EXPECT_EQ(fake_.calls.size(), 5u);

  fake_.pending_keys = {kCtrlP};  // only a break acts at a read
  EXPECT_EQ(second->Read(block).count, 6u);
  EXPECT_EQ(Statement(), "echo");
}

}  // namespace
}  // namespace brindle4
