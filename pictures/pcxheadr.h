#pragma once

#include <cstdint>

#include "pictures/picture_reader.h"

namespace qv {

class VideoAdapter;

// The module PCXHEADR: the display mode and the colours of a picture, from its header block.

/// pictureMode codes.
inline constexpr std::int16_t egaPictureMode = 5;     ///< mode 10h, 640 x 350, 16 colours
inline constexpr std::int16_t vgaPictureMode = 8;     ///< mode 12h, 640 x 480, 16 colours
inline constexpr std::int16_t vga256PictureMode = 9;  ///< mode 13h, 320 x 200, 256 colours

/// The pictureMode for the header: 5 up to 350 rows, 8 for more, 9 for 8 bits per pixel
/// whatever the size.
std::int16_t choosePictureMode(const PictureHeaderBlock& block);
/// The adapter's display mode for a pictureMode: 8 gives 12h, 9 gives 13h, any other 10h.
int displayModeFor(std::int16_t pictureMode);
/// Loads the picture's colours (versions 2 and 5 only): palette registers 0-15 as 0-15 and DAC
/// colours 0-15 for code 8, DAC colours 0-255 for code 9, EGA palette values for any other code.
void loadPicturePalette(VideoAdapter& video, const PictureHeaderBlock& block,
                        std::int16_t pictureMode);
/// The 6-bit EGA palette value nearest to an 8-bit colour: each component's top two bits give
/// its full-intensity and third-intensity bits.
std::uint8_t egaColorValue(int red, int green, int blue);

}  // namespace qv
