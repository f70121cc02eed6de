// The character set of the IBM PC's text screen, code page 437, as its
// published table gives it: for each byte value, the Unicode character of
// the glyph the screen shows. Bytes 0x80 to 0xFF are the code page's mapping
// to Unicode; 0x20 to 0x7E are ASCII; 0x01 to 0x1F and 0x7F are the
// screen's graphic forms of the control bytes (a smiling face for 0x01, a
// house for 0x7F), as the table of the screen's glyphs lists them. 0x00 is
// NUL, which the screen shows as an empty cell.
//
// Kept apart from the program's own table on purpose: the tests hold the
// program to this one, typed from the published table, row by row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brindle4::code_page_437 {

/// A row's literal whole, the NUL that begins the first row included.
template <std::size_t N>
constexpr std::string_view Row(const char (&row)[N]) {
  return {row, N - 1};
}

// Sixteen rows of sixteen glyphs in UTF-8, row N holding the bytes 0xN0 to
// 0xNF. Look-alikes are written as escapes: 0xE6 is MICRO SIGN (not Greek
// mu), 0xF9 BULLET OPERATOR, 0xFA MIDDLE DOT, 0xFF NO-BREAK SPACE.
// clang-format off
inline constexpr std::string_view kRows[16] = {
    Row("\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼"),
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",
    " !\"#$%&'()*+,-./",
    "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO",
    "PQRSTUVWXYZ[\\]^_",
    "`abcdefghijklmno",
    "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ",
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",
    "áíóúñÑªº¿⌐¬½¼¡«»",
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",
    "αßΓπΣσ\u00B5τΦΘΩδ∞φε∩",
    "≡±≥≤⌠⌡÷≈°\u2219\u00B7√ⁿ²■\u00A0",
};
// clang-format on

/// The glyphs of `row`, each one character in UTF-8: a character begins at
/// each byte that does not continue one (10xxxxxx).
inline std::vector<std::string> GlyphsOf(std::string_view row) {
  std::vector<std::string> glyphs;
  for (const char byte : row) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) glyphs.emplace_back();
    glyphs.back() += byte;
  }
  return glyphs;
}

/// The glyph the table gives `byte`, in UTF-8 (a NUL byte for 0x00).
inline std::string GlyphOf(unsigned char byte) { return GlyphsOf(kRows[byte >> 4]).at(byte & 0xF); }

}  // namespace brindle4::code_page_437
