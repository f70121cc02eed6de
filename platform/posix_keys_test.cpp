/*
 * Feeds KeyOfBytes a table of byte strings and checks both the key it reports and the number of
 * bytes it takes. Every row is a separate call with nothing carried over, so rows can be added or
 * reordered freely. Several inputs appear twice, with `complete` false and then true, to pin down
 * when a sequence waits for more bytes and when it counts as a key.
 */
#include "platform/posix_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace brindle4::posix {
namespace {

TEST(PosixKeys, BytesAndSequencesAsTheKeysTheyAre) {
  static const struct {
    const char* what;
    // Must not be empty, since KeyOfBytes reads the first byte unchecked; a literal also ends at
    // its first zero byte here.
    std::string_view bytes;
    bool complete;  // no more bytes will follow
    // The length counts only the first key's bytes: ESC [ 2 followed by byte 3 expects 3 of 4,
    // which leaves Ctrl+C for the next call.
    TerminalKey key;
  } cases[] = {
      {"Ctrl+C", "\x03", false, {Key::kCtrlC, 1}},
      {"Ctrl+\\ is Ctrl+Break", "\x1c", false, {Key::kCtrlBreak, 1}},
      {"Ctrl+S", "\x13", false, {Key::kCtrlS, 1}},
      {"Ctrl+P", "\x10", false, {Key::kCtrlP, 1}},
      {"a letter", "x", false, {Key::kOther, 1}},
      {"Enter", "\r", false, {Key::kOther, 1}},
      {"Ctrl+Z", "\x1a", false, {Key::kOther, 1}},
      {"a byte beyond ASCII", "\xc3\xa9", false, {Key::kOther, 1}},
      {"Insert", "\x1b[2~", false, {Key::kInsert, 4}},
      {"Ctrl+Insert", "\x1b[2;5~", false, {Key::kInsert, 6}},
      {"Delete", "\x1b[3~", false, {Key::kOther, 4}},
      {"F9", "\x1b[20~", false, {Key::kOther, 5}},
      {"an arrow key", "\x1b[A", false, {Key::kOther, 3}},
      {"F1 to F4 as ESC O", "\x1bOP", false, {Key::kOther, 3}},
      {"F4", "\x1bOS", false, {Key::kOther, 3}},
      {"F1 on the Linux console", "\x1b[[A", false, {Key::kOther, 4}},
      {"Alt and a letter", "\x1bx", false, {Key::kOther, 2}},
      {"Alt+O, then Ctrl+C", "\x1bO\x03", false, {Key::kOther, 2}},
      {"Esc, then Ctrl+C", "\x1b\x03", false, {Key::kOther, 1}},
      {"Esc, then Esc", "\x1b\x1b", false, {Key::kOther, 1}},
      {"a key typed in the same burst after Insert", "\x1b[2~\x13", false, {Key::kInsert, 4}},
      {"a key typed in the same burst after F1", "\x1bOPx", false, {Key::kOther, 3}},
      {"a sequence that a control byte cuts short", "\x1b[2\x03", false, {Key::kOther, 3}},
      // What may still grow into a sequence waits for its rest, unless
      // nothing more comes: then it is a key as it is.
      {"Esc alone, more may come", "\x1b", false, {Key::kOther, 0}},
      {"Esc alone", "\x1b", true, {Key::kOther, 1}},
      {"ESC [, more may come", "\x1b[", false, {Key::kOther, 0}},
      {"ESC [ alone", "\x1b[", true, {Key::kOther, 2}},
      {"ESC [ 2, more may come", "\x1b[2", false, {Key::kOther, 0}},
      {"ESC [ 2 cut short", "\x1b[2", true, {Key::kOther, 3}},
      {"ESC O, more may come", "\x1bO", false, {Key::kOther, 0}},
      {"ESC [ [, more may come", "\x1b[[", false, {Key::kOther, 0}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as all rows share the same two checks.
    SCOPED_TRACE(c.what);
    const TerminalKey key = KeyOfBytes(c.bytes, c.complete);
    // Compared as integers, so a mismatch prints two numbers.
    EXPECT_EQ(static_cast<int>(key.key), static_cast<int>(c.key.key));
    EXPECT_EQ(key.length, c.key.length);
  }
}

}  // namespace
}  // namespace brindle4::posix
