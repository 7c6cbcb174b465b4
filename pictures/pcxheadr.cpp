/*
 * Turns the raw header block of a PCX picture into a display mode and the adapter's colours. The
 * picture code from choosePictureMode feeds both displayModeFor and loadPicturePalette, so the
 * mode and the palette layout agree. The palette is loaded after the mode is set. Nothing is kept
 * between calls.
 */
#include "pictures/pcxheadr.h"

#include "platform/video_adapter.h"

namespace qv {

namespace {

std::int16_t signedWord(const PictureHeaderBlock& b, std::size_t at) {
  // Low byte first; the cast makes the bytes FF FF -1, not 65535.
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

constexpr std::size_t egaPaletteAt = 16;
constexpr std::size_t vgaPaletteAt = 68;

}  // namespace

std::int16_t choosePictureMode(const PictureHeaderBlock& block) {
  if (block.size() < pictureHeaderBlockSize) return egaPictureMode;
  std::int16_t m = egaPictureMode;
  // In 32 bits: a difference of two 16-bit coordinates does not fit in 16.
  const int rowsBelowFirst = signedWord(block, 10) - signedWord(block, 6);
  // The difference is one less than the height: 349 means 350 rows, which still fit mode 10h.
  if (rowsBelowFirst > 349) m = vgaPictureMode;
  // Tested last so that 8 bits per pixel overrides the row count.
  if (block[3] == 8) m = vga256PictureMode;
  return m;
}

int displayModeFor(std::int16_t pictureMode) {
  if (pictureMode == vgaPictureMode) return 0x12;
  if (pictureMode == vga256PictureMode) return 0x13;
  return 0x10;
}

std::uint8_t egaColorValue(int red, int green, int blue) {
  const auto bits = [](int component, int full, int third) {
    // The top two bits, 0 to 3: 170 gives 2 (full only), 255 gives 3 (both), so white is 63.
    const int q = (component & 0xFF) / 64;
    return ((q & 2) ? full : 0) + ((q & 1) ? third : 0);
  };
  return static_cast<std::uint8_t>(bits(red, 4, 32) + bits(green, 2, 16) + bits(blue, 1, 8));
}

void loadPicturePalette(VideoAdapter& video, const PictureHeaderBlock& block,
                        std::int16_t pictureMode) {
  if (block.size() < pictureHeaderBlockSize) return;
  if (block[1] != 2 && block[1] != 5) return;
  // DAC components have 6 bits: 255 becomes 63.
  const auto component = [&](std::size_t at) { return block[at] / 4; };
  if (pictureMode == vgaPictureMode) {
    // Pixels reach the DAC through these registers, so pixel value i must select DAC colour i.
    for (int i = 0; i < 16; ++i)
      video.setPaletteRegister(i, i);
    for (std::size_t i = 0; i < 16; ++i) {
      const std::size_t at = egaPaletteAt + 3 * i;
      video.setDacColor(static_cast<int>(i), component(at), component(at + 1), component(at + 2));
    }
  } else if (pictureMode == vga256PictureMode) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::size_t at = vgaPaletteAt + 3 * i;
      video.setDacColor(static_cast<int>(i), component(at), component(at + 1), component(at + 2));
    }
  } else {
    for (std::size_t i = 0; i < 16; ++i) {
      const std::size_t at = egaPaletteAt + 3 * i;
      video.setPaletteRegister(static_cast<int>(i),
                               egaColorValue(block[at], block[at + 1], block[at + 2]));
    }
  }
}

}  // namespace qv
