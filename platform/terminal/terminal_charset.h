#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

/// What the bytes 128-255 typed on a terminal whose character set is not UTF-8 stand for in
/// code page 437 (index: the byte - 128), 0 where the code page has no such character.
using TypedCharacters = std::array<std::uint8_t, 128>;

/// How a terminal shows a code page 437 byte in the character set of its locale.
struct TerminalCharacter {
  enum class Kind {
    character,    ///< `bytes` is the character in the terminal's set
    lineDrawing,  ///< the set lacks it: `lineDrawing` of the terminal's line-drawing set
    standIn,      ///< neither has it: `bytes` is the stand-in, "?"
  };
  Kind kind = Kind::standIn;
  /// The bytes to write outside curses: the character, the stand-in, or for a line-drawing
  /// character its plain form ("+" for a corner, "-", "|").
  std::string bytes;
  /// The VT100 letter of the line-drawing set (curses' ACS: "q" ACS_HLINE, "l" ACS_ULCORNER).
  char lineDrawing = 0;
};

/// The terminal's character set as a table of the 256 bytes of code page 437, made once at
/// the start through iconv. In UTF-8 every byte is the UTF-8 of its glyph. In another set
/// (ISO-8859-1, ASCII under LC_ALL=C ...) each glyph the set has is its bytes there; a box
/// character, shade, block or one of the few symbols the line-drawing set holds (° ± · ≤ ≥ π £
/// and the arrows) is taken from that set; any other glyph is the stand-in "?", except the
/// no-break space (255), which is a blank.
class TerminalCharset {
 public:
  /// The table for the set named as nl_langinfo(CODESET) names it ("UTF-8", "ISO-8859-1",
  /// "ANSI_X3.4-1968"); a set that iconv does not know is taken as ASCII.
  static TerminalCharset forCodeset(std::string_view codeset);

  bool isUtf8() const { return utf8_; }
  const TerminalCharacter& operator[](std::uint8_t byte) const& { return table_[byte]; }
  const TerminalCharacter& operator[](std::uint8_t byte) const&& = delete;
  /// Bytes typed in this set back in code page 437, through the same table: empty for UTF-8,
  /// whose characters the input decoder reads itself.
  std::optional<TypedCharacters> typedCharacters() const;
  /// Code page 437 text in this set, line-drawing characters in their plain forms: for text
  /// written after curses has given the terminal back.
  std::string plainText(std::string_view cp437) const;

 private:
  bool utf8_ = false;
  std::array<TerminalCharacter, 256> table_{};
};

}  // namespace qv
