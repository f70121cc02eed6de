// The console side of the Win32 platform, on a real console: the program
// must run with one (under Wine: on a terminal). The tests write to a screen
// buffer of their own and read back what it shows, and put key events into
// the console's input as a keyboard would.
//
// No result depends on time: a test that waits for the keyboard watch to
// see a key waits until it has, and one that must press a key after a wait
// for keys has begun presses it again until the wait is over.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win32_platform.h"

namespace brindle4 {
namespace {

INPUT_RECORD KeyEvent(bool down, WORD virtual_key, wchar_t character, DWORD state = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

/// A key pressed and let go.
std::vector<INPUT_RECORD> Press(WORD virtual_key, wchar_t character, DWORD state = 0) {
  return {KeyEvent(true, virtual_key, character, state),
          KeyEvent(false, virtual_key, character, state)};
}

const std::vector<INPUT_RECORD> kCtrlS = Press('S', 0x13, LEFT_CTRL_PRESSED);
const std::vector<INPUT_RECORD> kCtrlP = Press('P', 0x10, LEFT_CTRL_PRESSED);
const std::vector<INPUT_RECORD> kPause = Press(VK_PAUSE, 0);
const std::vector<INPUT_RECORD> kInsert = Press(VK_INSERT, 0);
const std::vector<INPUT_RECORD> kShift = Press(VK_SHIFT, 0, SHIFT_PRESSED);
const std::vector<INPUT_RECORD> kLetterX = Press('X', L'x');

/// Called after the platform's handler: a Ctrl+C that the tests send and
/// that arrives once the watch is gone does not end the test program.
BOOL WINAPI IgnoreBreak(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

const bool kBreaksIgnored = SetConsoleCtrlHandler(IgnoreBreak, TRUE) != 0;

class Win32ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(kBreaksIgnored);
    ASSERT_TRUE(GetConsoleMode(input_, &really_found_mode_))
        << "these tests need a console on standard input";
    // The mode a command prompt leaves, whatever the console started with.
    ASSERT_TRUE(SetConsoleMode(input_, found_input_mode_));
    FlushConsoleInputBuffer(input_);
    output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    screen_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_OUTPUT_HANDLE, screen_);
  }

  void TearDown() override {
    SetStdHandle(STD_OUTPUT_HANDLE, output_);
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    if (input_ != nullptr) {
      FlushConsoleInputBuffer(input_);
      SetConsoleMode(input_, really_found_mode_);
    }
  }

  void Type(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_TRUE(
        WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
  }
  /// Puts the keys into the console's input at once.
  void Type(std::initializer_list<std::vector<INPUT_RECORD>> keys) { Type(Records(keys)); }
  /// The records of the keys, one after another.
  static std::vector<INPUT_RECORD> Records(std::initializer_list<std::vector<INPUT_RECORD>> keys) {
    std::vector<INPUT_RECORD> records;
    for (const auto& key : keys) records.insert(records.end(), key.begin(), key.end());
    return records;
  }

  DWORD InputMode() const {
    DWORD mode = 0;
    GetConsoleMode(input_, &mode);
    return mode;
  }

  /// The records that the console's input holds now, left in it. Under
  /// Wine a wait on the input is what brings in what the terminal sent.
  std::vector<INPUT_RECORD> Held() const {
    WaitForSingleObject(input_, 0);
    DWORD count = 0;
    GetNumberOfConsoleInputEvents(input_, &count);
    std::vector<INPUT_RECORD> records(count);
    DWORD got = 0;
    if (count != 0) PeekConsoleInputW(input_, records.data(), count, &got);
    records.resize(got);
    return records;
  }
  /// How many of the records `held` are among `typed`: the same key, press
  /// or release and character.
  static std::size_t CountTyped(const std::vector<INPUT_RECORD>& held,
                                const std::vector<INPUT_RECORD>& typed) {
    return static_cast<std::size_t>(std::count_if(held.begin(), held.end(), [&](const auto& one) {
      return std::any_of(typed.begin(), typed.end(),
                         [&](const INPUT_RECORD& key) { return SameKey(one, key); });
    }));
  }
  static bool SameKey(const INPUT_RECORD& a, const INPUT_RECORD& b) {
    return a.EventType == KEY_EVENT && b.EventType == KEY_EVENT &&
           a.Event.KeyEvent.bKeyDown == b.Event.KeyEvent.bKeyDown &&
           a.Event.KeyEvent.wVirtualKeyCode == b.Event.KeyEvent.wVirtualKeyCode &&
           a.Event.KeyEvent.uChar.UnicodeChar == b.Event.KeyEvent.uChar.UnicodeChar;
  }
  /// Waits until the console's input holds every record of `typed`. Under
  /// Wine the console on a terminal may hold records of its own as well,
  /// at any time: script(1), which makes the terminal, writes the
  /// terminal's end-of-file character to it once its own input has ended,
  /// and the console takes that in as Ctrl+@ (Shift, Ctrl and 2 pressed
  /// and let go, six records).
  void AwaitHeld(const std::vector<INPUT_RECORD>& typed) const {
    // The input is signalled while it holds records: the wait returns at
    // once until the typed ones are among them.
    while (CountTyped(Held(), typed) < typed.size()) WaitForSingleObject(input_, INFINITE);
  }

  /// The characters of row `row` of the test's screen buffer, `length` long.
  std::wstring Row(short row, std::size_t length) const {
    std::wstring text(length, L'\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen_, text.data(), static_cast<DWORD>(length), COORD{0, row},
                                &read);
    text.resize(read);
    return text;
  }

  COORD Cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen_, &info);
    return info.dwCursorPosition;
  }

  /// The keys that the keyboard watch takes, once `typed` is among them in
  /// a row. Under Wine the console on a terminal may add keys of its own
  /// before or after what the test typed (answers of the terminal, as Alt
  /// and a key), never in between.
  std::vector<Key> KeysWith(const std::vector<Key>& typed) {
    std::vector<Key> keys;
    const ULONGLONG deadline = GetTickCount64() + 10'000;
    while (std::search(keys.begin(), keys.end(), typed.begin(), typed.end()) == keys.end()) {
      if (GetTickCount64() > deadline) {
        ADD_FAILURE() << "the keys typed did not come";
        break;
      }
      platform_.TakeKeys(keys);
      Sleep(1);
    }
    return keys;
  }
  std::vector<Key> TakenNow() {
    std::vector<Key> keys;
    platform_.TakeKeys(keys);
    return keys;
  }

  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  DWORD really_found_mode_ = 0;
  const DWORD found_input_mode_ = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  Win32Platform platform_{"NUL"};
};

// --- Standard output on the console --------------------------------------------

TEST_F(Win32ConsoleTest, ConsoleIsToldAndMeasured) {
  EXPECT_TRUE(platform_.StdoutIsTerminal());
  EXPECT_TRUE(platform_.StdinIsTerminal());
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen_, &info));
  EXPECT_EQ(platform_.TerminalColumns(), info.dwSize.X);
}

TEST_F(Win32ConsoleTest, GlyphsAreShownAsTheCharactersTheyAre) {
  // UTF-8, as the console writer hands the glyphs of the old character set.
  platform_.WriteStdout("A\xe2\x98\xba\xe2\x8c\x82\xc3\xa9\xe2\x96\x91 z\r\nnext");
  EXPECT_EQ(Row(0, 7), L"A\x263a\x2302\x00e9\x2591 z");
  EXPECT_EQ(Row(1, 4), L"next");
  EXPECT_EQ(Cursor().X, 4);
  EXPECT_EQ(Cursor().Y, 1);
}

TEST_F(Win32ConsoleTest, ALineAsWideAsTheScreenEndsWithOneLineEnd) {
  DWORD found = 0;
  ASSERT_TRUE(GetConsoleMode(screen_, &found));
  ASSERT_NE(found & ENABLE_WRAP_AT_EOL_OUTPUT, 0u);
  const int width = platform_.TerminalColumns();
  platform_.WriteStdout(std::string(static_cast<std::size_t>(width), '='));
  platform_.WriteStdout("\r\nbelow");
  EXPECT_EQ(Row(0, static_cast<std::size_t>(width)), std::wstring(width, L'='));
  EXPECT_EQ(Row(1, 5), L"below");
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(screen_, &after));
  EXPECT_EQ(after, found);  // the console's own line breaking is back
}

// --- The keyboard watch ----------------------------------------------------------

TEST_F(Win32ConsoleTest, WatchTakesKeysWithoutEchoAndPutsTheModeBack) {
  platform_.StartKeyWatch();
  const DWORD watched = InputMode();
  EXPECT_EQ(watched & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
  EXPECT_NE(watched & ENABLE_PROCESSED_INPUT, 0u);  // Ctrl+C stays a signal
  platform_.StopKeyWatch();
  EXPECT_EQ(InputMode(), found_input_mode_);
}

TEST_F(Win32ConsoleTest, KeysArriveInTheirOrderAsTheKeysTheyAre) {
  platform_.StartKeyWatch();
  // Each key pressed and let go: the releases are no keys.
  Type({kLetterX, kCtrlP, kPause, kShift, kInsert, kCtrlS});
  KeysWith({Key::kOther, Key::kCtrlP, Key::kPause, Key::kShiftAlone, Key::kInsert, Key::kCtrlS});
  platform_.StopKeyWatch();
}

TEST_F(Win32ConsoleTest, CtrlCComesFromTheControlHandlerOnce) {
  platform_.StartKeyWatch();
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  const std::vector<Key> keys = KeysWith({Key::kCtrlC});
  EXPECT_EQ(std::count(keys.begin(), keys.end(), Key::kCtrlC), 1);
  const std::vector<Key> later = TakenNow();
  EXPECT_EQ(std::count(later.begin(), later.end(), Key::kCtrlC), 0);  // taken once
  platform_.StopKeyWatch();
}

TEST_F(Win32ConsoleTest, DiscardKeysEmptiesTheInput) {
  platform_.StartKeyWatch();
  const std::vector<INPUT_RECORD> typed = Records({kLetterX, kCtrlP, kCtrlS});
  Type(typed);
  AwaitHeld(typed);
  platform_.DiscardKeys();
  // Nothing typed is left; what the console adds later on its own may be.
  EXPECT_EQ(CountTyped(Held(), typed), 0u);
  const std::vector<Key> left = TakenNow();
  EXPECT_EQ(std::count(left.begin(), left.end(), Key::kCtrlP), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), Key::kCtrlS), 0);
  platform_.StopKeyWatch();
}

/// Presses `key` now and then, from a thread of its own, until destroyed:
/// a wait for keys that begins after a press still gets the next one.
class KeepPressing {
 public:
  explicit KeepPressing(std::function<void()> press)
      : thread_([this, press = std::move(press)] {
          while (!done_) {
            press();
            Sleep(20);
          }
        }) {}
  ~KeepPressing() {
    done_ = true;
    thread_.join();
  }
  KeepPressing(const KeepPressing&) = delete;
  KeepPressing& operator=(const KeepPressing&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST_F(Win32ConsoleTest, AwaitKeysWaitsForAKeyWithoutEcho) {
  platform_.StartKeyWatch();
  std::atomic<bool> waited_without_echo{false};
  std::vector<Key> keys;
  {
    const KeepPressing pressing([&] {
      if ((InputMode() & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) == 0) waited_without_echo = true;
      Type(kLetterX);
    });
    platform_.DiscardKeys();
    while (std::find(keys.begin(), keys.end(), Key::kOther) == keys.end()) {
      ASSERT_TRUE(platform_.AwaitKeys(keys));
    }
  }
  EXPECT_TRUE(waited_without_echo);
  platform_.StopKeyWatch();
  EXPECT_EQ(InputMode(), found_input_mode_);
}

TEST_F(Win32ConsoleTest, AwaitKeysEndsOnCtrlC) {
  platform_.StartKeyWatch();
  std::vector<Key> keys;
  {
    const KeepPressing pressing([] { GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0); });
    while (std::find(keys.begin(), keys.end(), Key::kCtrlC) == keys.end()) {
      ASSERT_TRUE(platform_.AwaitKeys(keys));
    }
  }
  platform_.StopKeyWatch();
  EXPECT_EQ(InputMode(), found_input_mode_);
}

// --- Waits cut short by a break --------------------------------------------------

/// Standard output on an anonymous pipe that the test reads only when it
/// says so, while alive; then `screen` again.
class StandardOutputPipe {
 public:
  explicit StandardOutputPipe(HANDLE screen) : screen_(screen) {
    CreatePipe(&read_, &write_, nullptr, 0);
    SetStdHandle(STD_OUTPUT_HANDLE, write_);
  }
  ~StandardOutputPipe() {
    SetStdHandle(STD_OUTPUT_HANDLE, screen_);
    CloseHandle(write_);
    CloseHandle(read_);
  }
  StandardOutputPipe(const StandardOutputPipe&) = delete;
  StandardOutputPipe& operator=(const StandardOutputPipe&) = delete;

  /// How many bytes the pipe holds.
  DWORD Held() const {
    DWORD held = 0;
    PeekNamedPipe(read_, nullptr, 0, nullptr, &held, nullptr);
    return held;
  }
  /// Reads what the pipe holds.
  void Drain() const {
    char buffer[4096];
    for (DWORD held = Held(); held > 0; held = Held()) {
      DWORD got = 0;
      ReadFile(read_, buffer, std::min<DWORD>(held, sizeof buffer), &got, nullptr);
    }
  }

 private:
  HANDLE screen_;
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

/// More than any pipe holds: a write of it waits for the pipe's reader.
const std::string kMoreThanAPipeHolds(16 << 20, 'x');

TEST_F(Win32ConsoleTest, AWriteThatWaitsForAPipesReaderGivesWayToCtrlC) {
  platform_.StartKeyWatch();
  std::size_t written = 0;
  {
    const StandardOutputPipe pipe(screen_);
    // Pressed once the write is under way (its first bytes are in the pipe),
    // so that the press finds it in the system, not before it.
    const KeepPressing pressing([&] {
      if (pipe.Held() > 0) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    });
    written = platform_.WriteStdout(kMoreThanAPipeHolds);
  }
  EXPECT_LT(written, kMoreThanAPipeHolds.size());
  KeysWith({Key::kCtrlC});
  platform_.StopKeyWatch();
}

TEST_F(Win32ConsoleTest, AReadThatWaitsForTheConsoleGivesWayToCtrlC) {
  platform_.StartKeyWatch();
  const std::unique_ptr<File> console = platform_.OpenToRead(FileName{0, false, {"CON"}});
  ASSERT_EQ(console->kind(), FileKind::kCharacterDevice);
  char buffer[16];
  Transfer read;
  {
    const KeepPressing pressing([] { GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0); });
    read = console->Read(buffer);
  }
  EXPECT_TRUE(read.cut_short);
  EXPECT_EQ(read.count, 0u);
  KeysWith({Key::kCtrlC});
  platform_.StopKeyWatch();
}

TEST_F(Win32ConsoleTest, ABreakNotYetTakenCutsEveryWaitUntilTaken) {
  platform_.StartKeyWatch();
  {
    const StandardOutputPipe pipe(screen_);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // Until the control handler has seen the break, the writes go through.
    while (platform_.WriteStdout("x") == 1) pipe.Drain();
    EXPECT_EQ(platform_.WriteStdout("x"), 0u);  // still cut: not made at all
    KeysWith({Key::kCtrlC});
    pipe.Drain();
    EXPECT_EQ(platform_.WriteStdout("x"), 1u);
    EXPECT_EQ(pipe.Held(), 1u);
  }
  platform_.StopKeyWatch();
}

TEST_F(Win32ConsoleTest, OnceTheRunEndsAWriteToAPipeGivesWayWithoutAKey) {
  platform_.StartKeyWatch();
  platform_.EndWaits();
  {
    const StandardOutputPipe pipe(screen_);
    EXPECT_EQ(platform_.WriteStdout("*Break*"), 7u);  // room: all of it
    EXPECT_EQ(pipe.Held(), 7u);
    EXPECT_LT(platform_.WriteStdout(kMoreThanAPipeHolds), kMoreThanAPipeHolds.size());
  }
  // The console is read by whoever sits at it: its writes still wait.
  EXPECT_EQ(platform_.WriteStdout("*Break*"), 7u);
  EXPECT_EQ(Row(0, 7), L"*Break*");
  platform_.StopKeyWatch();
}

TEST_F(Win32ConsoleTest, NoKeyCanComeWithoutTheConsoleWatch) {
  std::vector<Key> keys;
  EXPECT_FALSE(platform_.AwaitKeys(keys));
  EXPECT_EQ(platform_.EndSignal(), 0);
}

}  // namespace
}  // namespace brindle4
