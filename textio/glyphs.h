// The glyphs of the old text screen's character set (code page 437), by
// which a terminal shows the bytes a console text holds: control bytes and
// bytes 127 to 255 appear as the symbols the users' screens showed, each one
// column wide, and never reach the terminal as controls.
#pragma once

#include <string>

namespace brindle4 {

/// Appends the glyph of `byte` to `out`, encoded in UTF-8.
void AppendGlyph(std::string& out, unsigned char byte);

}  // namespace brindle4
