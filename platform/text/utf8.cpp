/*
 * Turns bytes into code points one byte at a time, and code points back into bytes. feed is a
 * small state machine: a lead byte sets how many continuation bytes must follow and the range of
 * the first, and each of these then adds six bits to the code. decodeUtf8 and isUtf8 each run a
 * fresh decoder, so both accept the same sequences.
 */
#include "platform/text/utf8.h"

namespace qv {

Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t byte) {
  if (needed_ > 0) {
    // The byte that fails is used up with the broken character; a caller that wants it tried as a
    // new start must feed it again.
    if (byte < lowest_ || byte > highest_) {
      needed_ = 0;
      lowest_ = 0x80;
      highest_ = 0xBF;
      return Step::invalid;
    }
    // E2h 82h ACh builds 2h, then 82h, then 20ACh.
    code_ = code_ << 6 | (byte & 0x3Fu);
    lowest_ = 0x80;
    highest_ = 0xBF;
    return --needed_ == 0 ? Step::character : Step::more;
  }
  if (byte < 0x80) {
    code_ = byte;
    return Step::character;
  }
  // The lead byte: how many continuation bytes follow, and the range of the first of them,
  // which rules out the overlong forms (E0h, F0h), the surrogates (EDh) and code points past
  // 10FFFFh (F4h).
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1;
    code_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2;
    code_ = byte & 0x0Fu;
    if (byte == 0xE0) lowest_ = 0xA0;
    if (byte == 0xED) highest_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3;
    code_ = byte & 0x07u;
    if (byte == 0xF0) lowest_ = 0x90;
    if (byte == 0xF4) highest_ = 0x8F;
  } else {
    return Step::invalid;  // a continuation byte, C0h, C1h or F5h-FFh
  }
  return Step::more;
}

Utf8Character decodeUtf8(std::string_view bytes) {
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (decoder.feed(static_cast<std::uint8_t>(bytes[i]))) {
      case Utf8Decoder::Step::character:
        return {Utf8Character::Kind::valid, decoder.codePoint(), i + 1};
      case Utf8Decoder::Step::invalid:
        // The length stays 1 even when a later byte failed, so decoding resumes at the second byte
        // and skips no possible start.
        return {Utf8Character::Kind::invalid, 0, 1};
      case Utf8Decoder::Step::more:
        break;
    }
  }
  return {Utf8Character::Kind::truncated, 0, 1};
}

void appendUtf8(std::string& out, char32_t codePoint) {
  const auto c = static_cast<std::uint32_t>(codePoint);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isUtf8(std::string_view text) {
  Utf8Decoder decoder;
  for (const char c : text)
    if (decoder.feed(static_cast<std::uint8_t>(c)) == Utf8Decoder::Step::invalid) return false;
  // Text that stops inside a character met no invalid byte, so only pending() shows it.
  return !decoder.pending();
}

}  // namespace qv
