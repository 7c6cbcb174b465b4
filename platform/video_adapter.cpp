/*
 * Models the memory, registers and colour tables of an EGA/VGA display adapter. In the planar
 * modes a written byte passes through the Graphics Controller registers into up to four bit
 * planes; in mode 13h it goes straight into linear memory. setMode must come before graphics
 * access, since it makes the memory and resets registers and colours. read loads the latches that
 * later planar writes merge with, so the order of reads and writes matters. For output, colour
 * numbers go through the palette and the DAC, or in mode 13h through the DAC alone.
 */
#include "platform/video_adapter.h"

#include <algorithm>

#include "platform/device_error.h"

namespace qv {

namespace {

constexpr std::array<std::uint8_t, 16> standardEgaPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                             56, 57, 58, 59, 60, 61, 62, 63};

// The bits that leave on the right return on the left: 81h rotated by 3 is 10h from the right
// shift and 20h from the left one, together 30h. The cast drops what the left shift pushes above
// bit 7.
constexpr std::uint8_t rotateRight(std::uint8_t value, int count) {
  count &= 7;
  if (count == 0) return value;
  return static_cast<std::uint8_t>((value >> count) | (value << (8 - count)));
}

// The ALU of the Graphics Controller: replace, AND, OR or XOR with the latch.
constexpr std::uint8_t combine(std::uint8_t data, std::uint8_t latch, int function) {
  switch (function & 3) {
    case 1:
      return data & latch;
    case 2:
      return data | latch;
    case 3:
      return data ^ latch;
    default:
      return data;
  }
}

constexpr std::uint8_t allBits(bool on) {
  return on ? 0xFF : 0x00;
}

}  // namespace

// Bits 0-2 are the strong blue, green and red, worth 42, and bits 3-5 the weak ones, worth 21, so
// a component is 0, 21, 42 or 63. Value 20 has bits 2 and 4 set and gives red 42, green 21, blue
// 0, a brown.
DacColor egaDacColor(int value) {
  const auto component = [value](int strong, int weak) {
    return static_cast<std::uint8_t>(((value >> strong) & 1) * 42 + ((value >> weak) & 1) * 21);
  };
  return DacColor{component(2, 5), component(1, 4), component(0, 3)};
}

DacColor standardVgaColor(int index) {
  index &= 0xFF;
  if (index < 16) return textColor(index);
  if (index < 32) {
    static constexpr std::uint8_t greys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                               28, 32, 36, 40, 45, 50, 56, 63};
    const std::uint8_t g = greys[index - 16];
    return DacColor{g, g, g};
  }
  // The nine ladders of 24 hues cover 32 to 247; from 248 on, n / 24 would be 9, past the last
  // ladder.
  if (index >= 248) return DacColor{};
  // Three intensities of three saturations, 24 hues each, from blue round through red, yellow
  // and green; each ladder runs from the least to the most of one component.
  static constexpr std::uint8_t ladders[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  const int n = index - 32;
  const std::uint8_t* l = ladders[n / 24];
  const int hue = n % 24;
  // In each stretch one component stays at the ladder's least, one at its most, and the third
  // climbs or falls between them. Index 114 gives n = 82, so ladder 3 and hue 10: red 28, green
  // 14, blue 0. Neighbouring stretches meet without a jump, as hue 4 is already full red and full
  // blue.
  if (hue <= 4) return DacColor{l[hue], l[0], l[4]};
  if (hue <= 8) return DacColor{l[4], l[0], l[8 - hue]};
  if (hue <= 12) return DacColor{l[4], l[hue - 8], l[0]};
  if (hue <= 16) return DacColor{l[16 - hue], l[4], l[0]};
  if (hue <= 20) return DacColor{l[0], l[4], l[hue - 16]};
  return DacColor{l[0], l[24 - hue], l[4]};
}

VideoAdapter::VideoAdapter() {
  resetRegisters();
  for (int i = 0; i < 16; ++i)
    palette_[static_cast<std::size_t>(i)] = standardEgaPalette[static_cast<std::size_t>(i)];
  for (int i = 0; i < 256; ++i)
    dac_[static_cast<std::size_t>(i)] = standardVgaColor(i);
}

// This leaves all four planes selected, every bit writable, and no rotation or set/reset, which is
// the state that the short path of write tests for. Palette and DAC are not touched.
void VideoAdapter::resetRegisters() {
  mapMask_ = 0x0F;
  graphics_.fill(0);
  graphics_[miscellaneous] = 0x05;
  graphics_[colorDontCare] = 0x0F;
  graphics_[bitMask] = 0xFF;
  latches_.fill(0);
}

void VideoAdapter::setMode(int mode) {
  // The check comes before any member changes, so a refused mode leaves the adapter as it was.
  // Without graphics support only mode 3 passes.
  const bool listed =
      std::find(supportedModes.begin(), supportedModes.end(), mode) != supportedModes.end();
  if (!listed || (mode != 3 && !supportsGraphics))
    throw DeviceError(ErrorNumber::illegalFunctionCall, "display mode not available");
  mode_ = mode;
  // Memory is made when a mode first needs it; a mode set clears what the mode shows.
  if (planar()) {
    for (auto& plane : planes_)
      plane.assign(memorySize, 0);
  } else if (mode == 0x13) {
    linear_.assign(memorySize, 0);
  }
  resetRegisters();
  if (mode == 0x13) {
    for (int i = 0; i < 16; ++i)
      palette_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 256; ++i)
      dac_[static_cast<std::size_t>(i)] = standardVgaColor(i);
  } else {
    // Here the palette registers hold six-bit EGA values that index the first 64 DAC entries, so
    // palette and DAC must be set together: colour 6 goes to entry 20, which holds the brown of
    // egaDacColor(20).
    palette_ = standardEgaPalette;
    for (int i = 0; i < 256; ++i)
      dac_[static_cast<std::size_t>(i)] = i < 64 ? egaDacColor(i) : DacColor{};
  }
  changed();
}

// A width of 0 marks a mode without pixels: colorNumber and rgb then return 0, and screenRgb
// returns an empty vector.
int VideoAdapter::width() const {
  switch (mode_) {
    case 0x10:
    case 0x12:
      return 640;
    case 0x13:
      return 320;
    default:
      return 0;
  }
}

int VideoAdapter::height() const {
  switch (mode_) {
    case 0x10:
      return 350;
    case 0x12:
      return 480;
    case 0x13:
      return 200;
    default:
      return 0;
  }
}

void VideoAdapter::setGraphicsRegister(int index, std::uint8_t value) {
  if (index < 0 || index >= static_cast<int>(graphics_.size())) return;
  graphics_[static_cast<std::size_t>(index)] = value;
}

std::uint8_t VideoAdapter::graphicsRegister(int index) const {
  if (index < 0 || index >= static_cast<int>(graphics_.size())) return 0;
  return graphics_[static_cast<std::size_t>(index)];
}

void VideoAdapter::write(std::size_t offset, std::uint8_t value) {
  if (offset >= memorySize) return;
  if (mode_ == 0x13) {
    linear_[offset] = value;
    changed();
    return;
  }
  if (!planar()) return;
  // With these values the general path would come to the same bytes: nothing is rotated, the
  // function is replace, and the full mask keeps no latch bit. Whole registers are compared, so a
  // setting that concerns only reading also leads to the general path, with equal results.
  if (graphics_[bitMask] == 0xFF && graphics_[graphicsMode] == 0 && graphics_[dataRotate] == 0 &&
      graphics_[enableSetReset] == 0) {
    // Write mode 0 as drawing leaves it: the byte goes as it is to every selected plane.
    for (std::size_t plane = 0; plane < 4; ++plane)
      if (mapMask_ & (1 << plane)) planes_[plane][offset] = value;
    changed();
    return;
  }
  const int writeMode = graphics_[graphicsMode] & 3;
  // The data rotate register holds two things: the rotation in bits 0-2 and the function in bits
  // 3-4.
  const int function = (graphics_[dataRotate] >> 3) & 3;
  const std::uint8_t rotated = rotateRight(value, graphics_[dataRotate] & 7);
  for (int plane = 0; plane < 4; ++plane) {
    if (!(mapMask_ & (1 << plane))) continue;
    const std::size_t p = static_cast<std::size_t>(plane);
    const std::uint8_t latch = latches_[p];
    const bool setResetBit = (graphics_[setReset] >> plane) & 1;
    std::uint8_t data = 0;
    std::uint8_t mask = graphics_[bitMask];
    switch (writeMode) {
      case 0:
        data = ((graphics_[enableSetReset] >> plane) & 1) ? allBits(setResetBit) : rotated;
        break;
      case 1:
        // Write mode 1 ignores the value, the function and the bit mask. One read followed by one
        // such write copies a byte of all selected planes.
        planes_[p][offset] = latch;
        continue;
      case 2:
        // Write mode 2 takes the low four bits of the value as a colour number, one bit for each
        // plane: 5 gives FFh for planes 0 and 2 and 00h for planes 1 and 3.
        data = allBits((value >> plane) & 1);
        break;
      default:
        // Write mode 3 uses set/reset for every selected plane, whatever the enable register says,
        // and the rotated value only narrows the bit mask.
        data = allBits(setResetBit);
        mask = static_cast<std::uint8_t>(mask & rotated);
        break;
    }
    data = combine(data, latch, function);
    // Bits outside the mask come from the latch, not from the memory at this offset. To keep the
    // neighbouring pixels, the caller must read the same offset first. With mask 80h, data FFh and
    // latch 0Fh, the stored byte is 8Fh.
    planes_[p][offset] = static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
  }
  changed();
}

// Has the effect of calling write for each offset of the run, but fills whole ranges where the
// registers allow it.
void VideoAdapter::writeRun(std::size_t offset, std::size_t count, std::uint8_t value) {
  if (offset >= memorySize || count == 0) return;
  // The offset is known to be inside the memory, so the subtraction cannot wrap, and a huge count
  // is cut before it is added to the offset.
  count = std::min(count, memorySize - offset);
  const auto at = static_cast<std::ptrdiff_t>(offset);
  const auto end = static_cast<std::ptrdiff_t>(offset + count);
  if (mode_ == 0x13) {
    std::fill(linear_.begin() + at, linear_.begin() + end, value);
  } else if (planar() && graphics_[bitMask] == 0xFF && graphics_[graphicsMode] == 0 &&
             graphics_[dataRotate] == 0 && graphics_[enableSetReset] == 0) {
    for (std::size_t plane = 0; plane < 4; ++plane)
      if (mapMask_ & (1 << plane))
        std::fill(planes_[plane].begin() + at, planes_[plane].begin() + end, value);
  } else {
    for (std::size_t i = 0; i < count; ++i)
      write(offset + i, value);
    // write has already reported each change, so the call at the end is skipped.
    return;
  }
  changed();
}

std::uint8_t VideoAdapter::read(std::size_t offset) {
  if (offset >= memorySize) return 0xFF;
  if (mode_ == 0x13) return linear_[offset];
  if (!planar()) return 0xFF;
  // All four latches load whatever the map mask, the read mode or the selected plane, because a
  // later write may need any of them. Reads in mode 13h or past the memory leave them alone.
  for (std::size_t plane = 0; plane < 4; ++plane)
    latches_[plane] = planes_[plane][offset];
  if (graphics_[graphicsMode] & 0x08) {
    // Read mode 1: a bit is set where every plane that counts holds the compare colour.
    std::uint8_t differs = 0;
    // Each plane that counts adds its mismatching bits to differs, so one wrong plane rules a
    // pixel out. If no plane counts, nothing differs and the result is FFh.
    for (int plane = 0; plane < 4; ++plane) {
      if (!((graphics_[colorDontCare] >> plane) & 1)) continue;
      differs |= static_cast<std::uint8_t>(latches_[static_cast<std::size_t>(plane)] ^
                                           allBits((graphics_[colorCompare] >> plane) & 1));
    }
    return static_cast<std::uint8_t>(~differs);
  }
  return latches_[graphics_[readMapSelect] & 3];
}

// Looks at a plane without loading the latches, so inspecting memory this way cannot disturb a
// following write. The bound is the vector's own size, which also covers a plane not yet made.
std::uint8_t VideoAdapter::planeByte(int plane, std::size_t offset) const {
  if (plane < 0 || plane > 3) return 0;
  const auto& bytes = planes_[static_cast<std::size_t>(plane)];
  return offset < bytes.size() ? bytes[offset] : 0;
}

std::uint8_t VideoAdapter::linearByte(std::size_t offset) const {
  return offset < linear_.size() ? linear_[offset] : 0;
}

void VideoAdapter::setPaletteRegister(int index, int value) {
  // Six bits are kept, so a palette register can only point at DAC entries 0-63.
  palette_[static_cast<std::size_t>(index & 15)] = static_cast<std::uint8_t>(value & 63);
  changed();
}

std::uint8_t VideoAdapter::paletteRegister(int index) const {
  return palette_[static_cast<std::size_t>(index & 15)];
}

void VideoAdapter::setDacColor(int index, int red, int green, int blue) {
  dac_[static_cast<std::size_t>(index & 0xFF)] =
      DacColor{static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
               static_cast<std::uint8_t>(blue & 63)};
  changed();
}

DacColor VideoAdapter::dacColor(int index) const {
  return dac_[static_cast<std::size_t>(index & 0xFF)];
}

std::uint8_t VideoAdapter::colorNumber(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  if (mode_ == 0x13) return linear_[static_cast<std::size_t>(y * linearBytesPerRow + x)];
  const std::size_t offset = static_cast<std::size_t>(y * planarBytesPerRow + x / 8);
  // The leftmost pixel of a byte is its top bit: x = 10 lies in byte 1 of the row, at bit 5. Plane
  // 0 then supplies bit 0 of the colour number and plane 3 supplies bit 3.
  const int bit = 7 - (x & 7);
  int color = 0;
  for (int plane = 0; plane < 4; ++plane)
    color |= ((planes_[static_cast<std::size_t>(plane)][offset] >> bit) & 1) << plane;
  return static_cast<std::uint8_t>(color);
}

std::uint32_t VideoAdapter::rgb(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  const std::uint8_t color = colorNumber(x, y);
  // Mode 13h sends the colour number to the DAC as it is; the palette registers hold 0-15 there.
  const DacColor c = dac_[mode_ == 0x13 ? color : palette_[color & 15]];
  return rgbOf(c);
}

namespace {

// Calls put(color number) for every pixel of the screen, row by row from the top left.
template <typename Put>
void forEachPixel(int mode, int w, int h, const std::array<std::vector<std::uint8_t>, 4>& planes,
                  const std::vector<std::uint8_t>& linear, Put put) {
  if (mode == 0x13) {
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < n; ++i)
      put(linear[i]);
    return;
  }
  // Byte i of spread[b] is bit 7 - i of b: the eight pixels of a plane byte, leftmost first.
  static const std::array<std::uint64_t, 256> spread = [] {
    std::array<std::uint64_t, 256> table{};
    // For b = 80h only byte 0 of the entry is 1, and for b = 01h only byte 7.
    for (unsigned b = 0; b < 256; ++b)
      for (unsigned i = 0; i < 8; ++i)
        table[b] |= std::uint64_t{(b >> (7 - i)) & 1} << (8 * i);
    return table;
  }();
  for (int y = 0; y < h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y * VideoAdapter::planarBytesPerRow);
    for (std::size_t offset = row; offset < row + static_cast<std::size_t>(w / 8); ++offset) {
      // Every byte of a spread entry is 0 or 1, so a shift of up to 3 stays inside its byte. Each
      // byte of the result is thus the whole colour number, 0-15, of one pixel.
      const std::uint64_t colors = spread[planes[0][offset]] | spread[planes[1][offset]] << 1 |
                                   spread[planes[2][offset]] << 2 | spread[planes[3][offset]] << 3;
      for (unsigned i = 0; i < 8; ++i)
        put(static_cast<unsigned>((colors >> (8 * i)) & 0x0F));
    }
  }
}

}  // namespace

// Resolves palette and DAC once for all colour numbers, so that converting a screen needs one
// lookup per pixel. In the planar modes the table repeats every 16 entries.
std::array<std::uint32_t, 256> VideoAdapter::shownColors() const {
  std::array<std::uint32_t, 256> shown{};
  for (int color = 0; color < 256; ++color) {
    const DacColor c = dac_[mode_ == 0x13 ? color : palette_[color & 15]];
    shown[static_cast<std::size_t>(color)] = rgbOf(c);
  }
  return shown;
}

std::vector<std::uint32_t> VideoAdapter::screenRgb() const {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width()) * height());
  const std::array<std::uint32_t, 256> shown = shownColors();
  std::uint32_t* out = pixels.data();
  // put runs exactly width times height times, which is the size of the vector, so out never
  // passes its end.
  forEachPixel(mode_, width(), height(), planes_, linear_,
               [&](unsigned color) { *out++ = shown[color]; });
  return pixels;
}

void VideoAdapter::screenRgb24(std::vector<std::uint8_t>& pixels) const {
  // The caller's vector is resized, not replaced, so passing the same one for each picture can
  // reuse its memory.
  pixels.resize(static_cast<std::size_t>(width()) * height() * 3);
  std::array<std::array<std::uint8_t, 3>, 256> shown{};
  const std::array<std::uint32_t, 256> colors = shownColors();
  // The packed colours are split into bytes once here, highest of the three first, and the pixel
  // loop only copies them.
  for (std::size_t i = 0; i < 256; ++i)
    shown[i] = {static_cast<std::uint8_t>(colors[i] >> 16),
                static_cast<std::uint8_t>(colors[i] >> 8), static_cast<std::uint8_t>(colors[i])};
  std::uint8_t* out = pixels.data();
  forEachPixel(mode_, width(), height(), planes_, linear_, [&](unsigned color) {
    const auto& c = shown[color];
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    out += 3;
  });
}

}  // namespace qv
