/*
 * Converts text between UTF-8 and code page 437, and spells out control characters so that text
 * can be displayed. One table gives the code point of each code page byte; a second, sorted at
 * compile time from its upper half, answers the opposite question by binary search. Both
 * conversions from UTF-8 run through one loop and differ only in what becomes of bytes that do not
 * decode. The escaping of control characters uses neither table, only the UTF-8 decoder. Nothing
 * here changes shared state, so the functions can be called in any order.
 */
#include "platform/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qv {

namespace {

// 0 shows as a blank; 1-31 and 127 as the PC's graphic forms, not as control characters.
constexpr std::array<char32_t, 256> codePoints = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 437 from Unicode: the code points of 128-255 in order, each with its byte, taken
// from the one table above.
constexpr auto byCodePoint = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 128> pairs{};
  // Only the upper half goes in: the graphic forms of 1-31 and 127 have no way back, so U+263A is
  // not found although byte 1 shows as it.
  for (std::size_t byte = 128; byte < 256; ++byte)
    pairs[byte - 128] = {codePoints[byte], static_cast<std::uint8_t>(byte)};
  // Pairs sort by code point first, the order that the binary search in unicodeToCp437 relies on.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}();

// Converts UTF-8 to code page 437: a character the code page lacks becomes "?", and a byte
// that is not UTF-8 becomes `forInvalid`, or stays as it is when that is 0.
void convertToCp437(std::string_view text, std::string& out, char forInvalid) {
  for (std::size_t i = 0; i < text.size();) {
    // ASCII, control characters and 0 included, is copied here, so a 0 from unicodeToCp437 below
    // can only mean that the code page lacks the character.
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    const Utf8Character c = decodeUtf8(text.substr(i));
    if (c.kind != Utf8Character::Kind::valid) {
      out += forInvalid != 0 ? forInvalid : text[i];
      // Only one byte is passed over, so decoding starts afresh at the next and a valid character
      // right after a bad byte is still converted.
      ++i;
      continue;
    }
    const std::uint8_t byte = unicodeToCp437(c.codePoint);
    out += byte != 0 ? static_cast<char>(byte) : '?';
    i += c.length;
  }
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte) {
  return codePoints[byte];
}

// Returns 0 for a character without a byte, which is also the answer for U+0000; a caller has to
// tell the two apart itself.
std::uint8_t unicodeToCp437(char32_t codePoint) {
  if (codePoint < 128) return static_cast<std::uint8_t>(codePoint);
  // The 0 sorts below every stored byte (128 and up), so the search lands on the entry of this
  // code point itself if there is one: U+00E9 finds its pair with byte 130.
  const auto it = std::lower_bound(byCodePoint.begin(), byCodePoint.end(),
                                   std::pair<char32_t, std::uint8_t>{codePoint, 0});
  return it != byCodePoint.end() && it->first == codePoint ? it->second : 0;
}

// Appends to `out` without clearing it.
void utf8ToCp437(std::string_view text, std::string& out) {
  convertToCp437(text, out, '?');
}

// Bytes that are not UTF-8 are kept, so a name already in code page 437 mostly passes through: C3
// A9 becomes 82h, and a lone 82h stays 82h.
std::string nameInCp437(std::string_view name) {
  std::string shown;
  convertToCp437(name, shown, 0);
  return shown;
}

// Control characters stay as they are, unlike in cp437Glyphs: byte 10 remains a line feed here and
// becomes U+25D9 there.
std::string nameInUtf8(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      appendUtf8(out, cp437ToUnicode(byte));
    }
  }
  return out;
}

std::string cp437Glyphs(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      appendUtf8(out, cp437ToUnicode(byte));
    }
  }
  return out;
}

// A backslash in the text is copied unescaped, so the result is for reading and cannot be turned
// back reliably.
std::string visibleText(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto escapeByte = [](std::string& out, unsigned char byte) {
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character c = decodeUtf8(text.substr(i));
    const std::size_t length = c.kind == Utf8Character::Kind::valid ? c.length : 0;
    const char32_t code = c.codePoint;
    // U+0080 to U+009F are valid UTF-8 but control characters too, so each of their bytes is
    // escaped: U+009B comes out as \xc2\x9b. An undecodable byte has length 0 here and is escaped
    // alone.
    if (length == 0 || (code >= 0x80 && code <= 0x9F)) {
      for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k)
        escapeByte(out, static_cast<unsigned char>(text[i + k]));
      i += std::max<std::size_t>(length, 1);
      continue;
    }
    if (code >= 32 && code != 127) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    // Only 0-31 and 127 get this far, each a single byte, hence the step of one after the switch;
    // 127 takes the default and gives \x7f.
    switch (code) {
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case 27:
        out += "\\e";
        break;
      default:
        escapeByte(out, static_cast<unsigned char>(code));
    }
    ++i;
  }
  return out;
}

}  // namespace qv
