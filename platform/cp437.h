#pragma once

#include <cstdint>
#include <string>

namespace qv {

/// The Unicode code point that shows a code page 437 byte on a terminal: the graphic forms
/// (☺ ☻ ♥ … for 1-31, ⌂ for 127), a blank for 0.
char32_t cp437ToUnicode(std::uint8_t byte);

/// The code page 437 byte whose glyph is this code point, for characters typed on a
/// terminal: ASCII stands for itself (control characters too), 128-255 by the table; 0 when
/// the code page has no such character.
std::uint8_t unicodeToCp437(char32_t codePoint);

/// Appends the UTF-8 form of a code point (one to four bytes) to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace qv
