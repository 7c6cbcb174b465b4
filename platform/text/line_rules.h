#pragma once

// The rules a line of a document keeps: at most 79 characters, so that the cursor still has
// a column after the longest line on the 80-column screen, and no control character (a byte
// below 32 other than the form feed; the TAB is one). A form feed is shown as a blank. The
// counting kernels of document/counting/ and the cutter's control count are fast forms of
// isControlCharacter, tested against it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/cp437.h"

namespace qv {

/// The longest line a document holds, in characters.
inline constexpr std::size_t longestLine = 79;
/// The form feed, the one byte below 32 that a line may hold.
inline constexpr std::uint8_t formFeed = 0x0C;
/// The first byte that is no control character.
inline constexpr std::uint8_t firstPrintable = 32;

/// A byte below 32 other than the form feed: in a line of a new text file it breaks the rules.
/// The TAB is one, and so are the CR and LF of a line end.
constexpr bool isControlCharacter(std::uint8_t byte) {
  return byte < firstPrintable && byte != formFeed;
}
constexpr bool isControlCharacter(char c) {
  return isControlCharacter(static_cast<std::uint8_t>(c));
}

/// How a character of a line is shown on the screen: a form feed as a blank.
constexpr char shownCharacter(char c) {
  return static_cast<std::uint8_t>(c) == formFeed ? ' ' : c;
}

/// True for a character of a line that the screen shows as a blank: the blank itself, the
/// form feed (shownCharacter) and NUL (code page 437's blank).
inline bool showsAsBlank(char c) {
  return cp437ToUnicode(static_cast<std::uint8_t>(shownCharacter(c))) == U' ';
}

/// True when a line (without its line end) breaks the rules of a new text file: longer than
/// longestLine, or holding a control character.
constexpr bool breaksLineRules(std::string_view line) {
  if (line.size() > longestLine) return true;
  for (const char c : line)
    if (isControlCharacter(c)) return true;
  return false;
}

/// How many bytes of data[0, size) are control characters. Counted in fixed groups, so that
/// the compiler vectorises the loop.
inline std::int64_t countControlCharacters(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t group = 64;
  std::int64_t count = 0;
  std::size_t i = 0;
  for (; i + group <= size; i += group) {
    std::uint8_t inGroup = 0;
    for (std::size_t j = 0; j < group; ++j)
      inGroup = static_cast<std::uint8_t>(inGroup + isControlCharacter(data[i + j]));
    count += inGroup;
  }
  for (; i < size; ++i)
    count += isControlCharacter(data[i]);
  return count;
}

}  // namespace qv
