#pragma once

// Upper case as the PC has it: only the ASCII letters a-z have a capital; every other byte,
// code page 437's letters with accents included, stands for itself. Names, commands, search
// texts and answers are all compared in this one way.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

/// The capital of an ASCII small letter; any other byte unchanged.
constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr std::uint8_t upperAscii(std::uint8_t c) {
  return static_cast<std::uint8_t>(upperAscii(static_cast<char>(c)));
}

/// The small letter of an ASCII capital; any other byte unchanged.
constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr std::uint8_t lowerAscii(std::uint8_t c) {
  return static_cast<std::uint8_t>(lowerAscii(static_cast<char>(c)));
}

/// True for the ASCII letters A-Z and a-z.
constexpr bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// The text with its ASCII small letters in capitals.
inline std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    c = upperAscii(c);
  return upper;
}

/// True when the two texts differ at most in the case of ASCII letters.
constexpr bool equalWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

}  // namespace qv
