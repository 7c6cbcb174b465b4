#pragma once

#include <cstdint>

namespace qv {

/// The Unicode code point that shows a code page 437 byte on a terminal: the graphic forms
/// (☺ ☻ ♥ … for 1-31, ⌂ for 127), a blank for 0.
char32_t cp437ToUnicode(std::uint8_t byte);

}  // namespace qv
