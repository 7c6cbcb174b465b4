#pragma once

// The colours of the PC: the 16 colours of the text screen, and how the adapter's 6-bit DAC
// components become the 8 bits of a terminal, a picture or a page. The terminal presenter,
// the adapter model and the HTML export all take them from here.

#include <cstdint>

namespace qv {

/// One DAC colour: red, green and blue, 0 to 63 each.
struct DacColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

/// A 6-bit DAC component widened to 8 bits (63 gives 255, 42 gives 170, 21 gives 85).
constexpr std::uint8_t widenComponent(std::uint8_t value) {
  return static_cast<std::uint8_t>(((value & 63) << 2) | ((value & 63) >> 4));
}

/// A DAC colour as 0xRRGGBB, each component widened.
constexpr std::uint32_t rgbOf(DacColor c) {
  return std::uint32_t{widenComponent(c.red)} << 16 | std::uint32_t{widenComponent(c.green)} << 8 |
         widenComponent(c.blue);
}

/// Colour `number` (0-15) of the text screen as a DAC colour: bits 0-2 blue, green and red at
/// two thirds, bit 3 adds one third to each, and colour 6 is brown, not dark yellow.
constexpr DacColor textColor(int number) {
  number &= 15;
  if (number == 6) return DacColor{42, 21, 0};
  const std::uint8_t low = number >= 8 ? 21 : 0;
  const auto component = [&](int bit) {
    return static_cast<std::uint8_t>(low + ((number >> bit) & 1) * 42);
  };
  return DacColor{component(2), component(1), component(0)};
}

/// Colour `number` (0-15) of the text screen as 0xRRGGBB.
constexpr std::uint32_t textColorRgb(int number) {
  return rgbOf(textColor(number));
}

}  // namespace qv
