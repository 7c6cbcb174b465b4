#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// The bytes of a PNG file of an 8-bit RGB picture, rows from the top, three bytes a pixel.
/// Throws std::runtime_error when libpng cannot encode it.
std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace qv
