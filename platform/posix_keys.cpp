#include "platform/posix_keys.h"

namespace brindle4::posix {

namespace {

constexpr char kEscape = 0x1B;

bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
/// A parameter or intermediate byte of a control sequence.
bool IsInnerByte(unsigned char c) { return c >= 0x20 && c <= 0x3F; }

Key KeyOfByte(char byte) {
  switch (byte) {
    case 0x03:
      return Key::kCtrlC;
    case 0x1C:  // Ctrl+backslash
      return Key::kCtrlBreak;
    case 0x13:
      return Key::kCtrlS;
    case 0x10:
      return Key::kCtrlP;
    default:
      return Key::kOther;
  }
}

/// The key of a whole control sequence ESC [ ... final.
Key KeyOfControlSequence(std::string_view sequence) {
  // Insert, also with modifier keys: ESC [ 2 ~, ESC [ 2 ; 5 ~.
  const std::string_view inner = sequence.substr(2, sequence.size() - 3);
  if (sequence.back() == '~' && (inner == "2" || inner.starts_with("2;"))) return Key::kInsert;
  return Key::kOther;
}

}  // namespace

TerminalKey KeyOfBytes(std::string_view bytes, bool complete) {
  if (bytes[0] != kEscape) return {KeyOfByte(bytes[0]), 1};
  const TerminalKey cut_short{Key::kOther, complete ? bytes.size() : 0};
  if (bytes.size() < 2) return cut_short;
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second < 0x20) return {Key::kOther, 1};  // the Esc key alone, then a control key
  if (second == 'O' || (second == '[' && bytes.size() >= 3 && bytes[2] == '[')) {
    // ESC O and a final byte; ESC [ [ and a final byte.
    const std::size_t last = second == 'O' ? 2 : 3;
    if (bytes.size() <= last) return cut_short;
    return {Key::kOther, IsFinalByte(static_cast<unsigned char>(bytes[last])) ? last + 1 : last};
  }
  if (second != '[') return {Key::kOther, 2};  // Alt and a key
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (IsFinalByte(c)) return {KeyOfControlSequence(bytes.substr(0, i + 1)), i + 1};
    if (!IsInnerByte(c)) return {Key::kOther, i};  // not a sequence's byte: it ends before
  }
  return cut_short;
}

}  // namespace brindle4::posix
