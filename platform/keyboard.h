#pragma once

#include <cstdint>
#include <optional>

#include "platform/text/ascii_case.h"

namespace qv {

/// A key as the PC keyboard gives it: one character, or an extended key (character 0 and the
/// key's scan code).
struct Key {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
  /// Part of text pasted into the terminal rather than typed. A pasted key equals no key
  /// typed, so no command or question takes it; the line editor types pasted characters.
  bool pasted = false;

  bool extended() const { return character == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key charKey(char c) {
  return Key{static_cast<std::uint8_t>(c), 0};
}
constexpr Key extendedKey(int scanCode) {
  return Key{0, static_cast<std::uint8_t>(scanCode)};
}

namespace keys {
constexpr Key up = extendedKey(72);
constexpr Key down = extendedKey(80);
constexpr Key right = extendedKey(77);
constexpr Key left = extendedKey(75);
constexpr Key pageUp = extendedKey(73);
constexpr Key pageDown = extendedKey(81);
constexpr Key home = extendedKey(71);
constexpr Key end = extendedKey(79);
constexpr Key insert = extendedKey(82);
constexpr Key del = extendedKey(83);
constexpr Key ctrlPageUp = extendedKey(132);
constexpr Key ctrlPageDown = extendedKey(118);
constexpr Key ctrlEnd = extendedKey(117);
constexpr Key ctrlHome = extendedKey(119);
constexpr Key escape = charKey(27);
constexpr Key enter = charKey(13);
constexpr Key backspace = charKey(8);
constexpr Key space = charKey(' ');
constexpr Key f1 = extendedKey(59);
/// A key the terminal reported that has no code on the PC keyboard (F13, Ctrl+Alt+letter, a
/// character code page 437 lacks, ...): it ends a wait for any key and matches no command.
constexpr Key unknown = extendedKey(0);
}  // namespace keys

/// The scan code of a letter key (A-Z, either case), as Alt+letter gives it; 0 for others.
constexpr int altScanCode(char letter) {
  constexpr int codes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  return isAsciiLetter(letter) ? codes[upperAscii(letter) - 'A'] : 0;
}

/// The keyboard, read without waiting. A real source may wait a few milliseconds for input
/// before it answers "nothing", so that the system's polling loops cost no CPU.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual std::optional<Key> poll() = 0;
};

}  // namespace qv
