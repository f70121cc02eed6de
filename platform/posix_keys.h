// What the bytes that a terminal sends are as keys. A key is one byte, or
// the escape sequence that the terminal sends for a key without a character
// of its own: ESC [ parameters and a final byte (ESC [ 2 ~ for Insert,
// ESC [ A for an arrow key), ESC O and a byte (ESC O P for F1), ESC [ [ and
// a byte (F1 on the Linux console), or ESC and a key (Alt and the key).
//
// Ctrl+C, Ctrl+S and Ctrl+P are the bytes 3, 19 and 16. Ctrl+\ (28), the
// terminal's second interrupt key, is taken for Ctrl+Break, which a
// terminal has none of.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace brindle4::posix {

/// A key at the start of the bytes that a terminal sent, and how many bytes
/// it takes.
struct TerminalKey {
  Key key;
  std::size_t length;  ///< 0: only the start of a sequence, whose rest is still to come
  bool operator==(const TerminalKey&) const = default;
};

/// The key that `bytes` (not empty) begin with. Bytes that are only the
/// start of an escape sequence give a length of 0, unless `complete` says
/// that no more will follow: then they are one key as they are (the Esc key
/// alone, or a sequence cut short).
TerminalKey KeyOfBytes(std::string_view bytes, bool complete);

}  // namespace brindle4::posix
