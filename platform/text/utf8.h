#pragma once

// UTF-8, strictly: the one decoder of the program. A character is the shortest form of a code
// point up to 10FFFFh that is not a surrogate; overlong forms, surrogates, code points beyond
// 10FFFFh, the lead bytes C0h, C1h and F5h-FFh and a lead byte without its continuation bytes
// are no characters. File names, the text files the repair converts and the keys a terminal
// sends are all decoded here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

/// The decoder between bytes: what the bytes so far of a character leave to come.
class Utf8Decoder {
 public:
  enum class Step {
    character,  ///< the byte completed a character: codePoint()
    more,       ///< the byte began or continued a character that needs more bytes
    invalid,    ///< the bytes of the character so far are not UTF-8; the decoder starts afresh
  };

  /// Takes the next byte.
  Step feed(std::uint8_t byte);
  /// The character that the last `character` step completed.
  char32_t codePoint() const { return code_; }
  /// True while a character is begun and not finished.
  bool pending() const { return needed_ > 0; }

 private:
  char32_t code_ = 0;
  int needed_ = 0;              // continuation bytes still to come
  std::uint8_t lowest_ = 0x80;  // the range of the next continuation byte
  std::uint8_t highest_ = 0xBF;
};

/// The character at the start of some bytes.
struct Utf8Character {
  enum class Kind {
    valid,      ///< `codePoint`, in the first `length` bytes
    invalid,    ///< the first byte starts no character (the decoding goes on after it)
    truncated,  ///< the bytes end in the middle of a character that may still be valid
  };
  Kind kind;
  char32_t codePoint;
  std::size_t length;  ///< bytes of a valid character; 1 otherwise
};

/// Decodes the character at the start of `bytes` (which must not be empty).
Utf8Character decodeUtf8(std::string_view bytes);

/// Appends the UTF-8 form of a code point (one to four bytes) to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

/// True when the bytes are valid UTF-8 (and end with a whole character).
bool isUtf8(std::string_view text);

}  // namespace qv
