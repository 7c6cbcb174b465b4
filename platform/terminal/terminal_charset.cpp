/*
 * Builds one table that says how a terminal's character set writes each code page 437 byte, then
 * reads it in both directions. forCodeset tries the set itself first, then the line-drawing
 * letters, and last a blank or "?". typedCharacters inverts the single-byte entries, and plainText
 * joins the entries' bytes. The converter is needed only while the table is built.
 */
#include "platform/terminal/terminal_charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace qv {

namespace {

// The glyphs of code page 437 that the VT100 line-drawing set (curses' ACS) also has, with its
// letter for each and the plain form that curses itself falls back on. The double and mixed
// lines become the single lines of the same shape: the set has no others.
struct LineDrawing {
  char32_t codePoint;
  char letter;
  char plain;
};

constexpr LineDrawing lineDrawings[] = {
    {0x2500, 'q', '-'},  {0x2550, 'q', '-'},                                          // ─ ═
    {0x2502, 'x', '|'},  {0x2551, 'x', '|'},                                          // │ ║
    {0x250C, 'l', '+'},  {0x2552, 'l', '+'}, {0x2553, 'l', '+'}, {0x2554, 'l', '+'},  // ┌ ╒ ╓ ╔
    {0x2510, 'k', '+'},  {0x2555, 'k', '+'}, {0x2556, 'k', '+'}, {0x2557, 'k', '+'},  // ┐ ╕ ╖ ╗
    {0x2514, 'm', '+'},  {0x2558, 'm', '+'}, {0x2559, 'm', '+'}, {0x255A, 'm', '+'},  // └ ╘ ╙ ╚
    {0x2518, 'j', '+'},  {0x255B, 'j', '+'}, {0x255C, 'j', '+'}, {0x255D, 'j', '+'},  // ┘ ╛ ╜ ╝
    {0x251C, 't', '+'},  {0x255E, 't', '+'}, {0x255F, 't', '+'}, {0x2560, 't', '+'},  // ├ ╞ ╟ ╠
    {0x2524, 'u', '+'},  {0x2561, 'u', '+'}, {0x2562, 'u', '+'}, {0x2563, 'u', '+'},  // ┤ ╡ ╢ ╣
    {0x252C, 'w', '+'},  {0x2564, 'w', '+'}, {0x2565, 'w', '+'}, {0x2566, 'w', '+'},  // ┬ ╤ ╥ ╦
    {0x2534, 'v', '+'},  {0x2567, 'v', '+'}, {0x2568, 'v', '+'}, {0x2569, 'v', '+'},  // ┴ ╧ ╨ ╩
    {0x253C, 'n', '+'},  {0x256A, 'n', '+'}, {0x256B, 'n', '+'}, {0x256C, 'n', '+'},  // ┼ ╪ ╫ ╬
    {0x2591, 'h', '#'},  {0x2592, 'a', ':'}, {0x2593, 'a', '#'}, {0x2588, '0', '#'},  // ░ ▒ ▓ █
    {0x00B0, 'f', '\''}, {0x00B1, 'g', '#'}, {0x00B7, '~', 'o'}, {0x2219, '~', 'o'},  // ° ± · ∙
    {0x2264, 'y', '<'},  {0x2265, 'z', '>'}, {0x03C0, '{', '*'}, {0x00A3, '}', 'f'},  // ≤ ≥ π £
    {0x2190, ',', '<'},  {0x2192, '+', '>'}, {0x2191, '-', '^'}, {0x2193, '.', 'v'},  // ← → ↑ ↓
    {0x2666, '`', '+'},                                                               // ♦
};

// Null when the line-drawing set has no such glyph; otherwise a pointer into the static table,
// which stays valid.
const LineDrawing* lineDrawingOf(char32_t codePoint) {
  const auto it = std::find_if(std::begin(lineDrawings), std::end(lineDrawings),
                               [&](const LineDrawing& l) { return l.codePoint == codePoint; });
  return it == std::end(lineDrawings) ? nullptr : it;
}

// Case, hyphens and underscores do not count: "utf-8" and "UTF_8" both become "UTF8".
bool namesUtf8(std::string_view codeset) {
  std::string name;
  for (const char c : codeset)
    if (c != '-' && c != '_') name += upperAscii(c);
  return name == "UTF8";
}

// One character through iconv, the converter left in its initial state; nothing when the set
// lacks it.
std::optional<std::string> convert(iconv_t converter, const std::string& utf8) {
  // Room for one character with any shift sequences; a longer result makes iconv fail, and the
  // character counts as lacking.
  char buffer[16];
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* out = buffer;
  std::size_t outLeft = sizeof buffer;
  // The second call writes whatever returns a stateful encoding to its initial state, so that each
  // entry can be written on its own. The reset after it also runs on failure, so one character
  // cannot affect the next.
  const bool done = ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
                    ::iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
  ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (!done || inLeft != 0 || out == buffer) return std::nullopt;
  return std::string(buffer, out);
}

}  // namespace

TerminalCharset TerminalCharset::forCodeset(std::string_view codeset) {
  TerminalCharset charset;
  charset.utf8_ = namesUtf8(codeset);
  // This value, iconv_open's own failure result, stands for "no converter" both in UTF-8 and for
  // an unknown set.
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
  if (!charset.utf8_) converter = ::iconv_open(std::string(codeset).c_str(), "UTF-8");
  for (int byte = 0; byte < 256; ++byte) {
    TerminalCharacter& shown = charset.table_[static_cast<std::size_t>(byte)];
    const char32_t codePoint = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    std::string utf8;
    appendUtf8(utf8, codePoint);
    std::optional<std::string> bytes;
    // Without a converter only code points below 0x80 are copied; the others go on to the
    // fallbacks below.
    if (charset.utf8_ || (codePoint < 0x80 && converter == reinterpret_cast<iconv_t>(-1)))
      bytes = utf8;
    else if (converter != reinterpret_cast<iconv_t>(-1))
      bytes = convert(converter, utf8);
    // The set's own character wins over line drawing: in ISO-8859-1 the degree sign is the byte
    // 0xB0, not the letter "f".
    if (bytes) {
      shown = {TerminalCharacter::Kind::character, *bytes, 0};
    } else if (const LineDrawing* line = lineDrawingOf(codePoint)) {
      shown = {TerminalCharacter::Kind::lineDrawing, std::string(1, line->plain), line->letter};
    } else if (codePoint == 0x00A0) {
      shown = {TerminalCharacter::Kind::character, " ", 0};  // the no-break space is a blank
    } else {
      shown = {TerminalCharacter::Kind::standIn, "?", 0};
    }
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) ::iconv_close(converter);
  return charset;
}

// In ISO-8859-1, for example, byte 0x82 (é) is shown as 0xE9, so typed[105] becomes 0x82.
std::optional<TypedCharacters> TerminalCharset::typedCharacters() const {
  if (utf8_) return std::nullopt;
  TypedCharacters typed{};
  for (int byte = 128; byte < 256; ++byte) {
    const TerminalCharacter& shown = table_[static_cast<std::size_t>(byte)];
    const auto in = static_cast<std::uint8_t>(shown.bytes[0]);
    if (shown.kind == TerminalCharacter::Kind::character && shown.bytes.size() == 1 && in >= 0x80)
      typed[in - 128] = static_cast<std::uint8_t>(byte);
  }
  return typed;
}

std::string TerminalCharset::plainText(std::string_view cp437) const {
  std::string out;
  out.reserve(cp437.size());
  // The cast matters where char is signed: 0xC4 would otherwise be a negative index.
  for (const char c : cp437)
    out += table_[static_cast<std::uint8_t>(c)].bytes;
  return out;
}

}  // namespace qv
