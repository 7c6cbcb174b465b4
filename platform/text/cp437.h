#pragma once

// Code page 437, the PC's character set, from one table of 256 code points: the screen shows
// its bytes through it, and text, names and keys in UTF-8 come back to its bytes through it.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/utf8.h"

namespace qv {

/// The Unicode code point that shows a code page 437 byte on a terminal: the graphic forms
/// (☺ ☻ ♥ … for 1-31, ⌂ for 127), a blank for 0.
char32_t cp437ToUnicode(std::uint8_t byte);

/// The code page 437 byte whose glyph is this code point, for characters typed on a
/// terminal: ASCII stands for itself (control characters too), 128-255 by the table; 0 when
/// the code page has no such character.
std::uint8_t unicodeToCp437(char32_t codePoint);

/// Appends UTF-8 text to `out` in code page 437, as the repair converts a text file: each
/// character the code page has becomes its byte, any other "?", and so does each byte that
/// is not UTF-8. ASCII stays as it is.
void utf8ToCp437(std::string_view text, std::string& out);

/// A file name of the file system (UTF-8) in code page 437, as the system shows and types
/// it: each character the code page has becomes its byte, any other "?"; bytes that are not
/// UTF-8 are kept as they are. ASCII names are unchanged.
std::string nameInCp437(std::string_view name);
/// A name typed in code page 437 as the file system writes it: bytes 128-255 become the UTF-8
/// of their characters. ASCII names are unchanged.
std::string nameInUtf8(std::string_view name);

/// Code page 437 text as the screen shows it, in UTF-8: every byte its glyph (☺ for 1, ←
/// for ESC, ◙ for LF, ⌂ for 127, Ç for 128 ...), a blank for 0. So the text holds no control
/// character.
std::string cp437Glyphs(std::string_view bytes);

/// Text (a name or a message, in UTF-8) fit to be written to a terminal or a log: valid UTF-8
/// as it stands, except the control characters (below 32, 127, U+0080 to U+009F) and the bytes
/// that are not UTF-8, which are escaped as GNU ls escapes names: \a \b \t \n \v \f \r \e,
/// and \xHH for the others (each byte of a C1 control).
std::string visibleText(std::string_view text);

}  // namespace qv
