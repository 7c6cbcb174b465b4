#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc_colors.h"

namespace qv {

/// The EGA/VGA display adapter, as an off-screen framebuffer. Mode 3 is the 80 x 25 text mode
/// (shown through the TextScreen); 0x10 (640 x 350, 16 colours), 0x12 (640 x 480, 16 colours)
/// and 0x13 (320 x 200, 256 colours) are the graphics modes.
///
/// The 16-colour modes keep four bit planes of 64 KB at the same addresses, written through the
/// Sequencer Map Mask and the Graphics Controller (write modes 0 to 3, with Set/Reset, Data
/// Rotate, the logical function and the Bit Mask over the latches that a read loads). Mode 0x13
/// keeps 64 KB of linear memory, one byte per pixel. A pixel's colour number goes through the 16
/// palette registers (16-colour modes) and the 256 DAC colours to the colour the screen shows.
class VideoAdapter {
 public:
  /// Graphics Controller register indexes.
  enum GraphicsRegister : int {
    setReset = 0,
    enableSetReset = 1,
    colorCompare = 2,
    dataRotate = 3,
    readMapSelect = 4,
    graphicsMode = 5,
    miscellaneous = 6,
    colorDontCare = 7,
    bitMask = 8,
  };
  static constexpr std::size_t memorySize = 0x10000;
  static constexpr int planarBytesPerRow = 80;
  static constexpr int linearBytesPerRow = 320;

  VideoAdapter();
  virtual ~VideoAdapter() = default;

  /// The mode now set: 3 for text, 0x10, 0x12 or 0x13 for graphics.
  int mode() const { return mode_; }
  /// Sets a mode: clears video memory to colour 0, loads the mode's standard palette and puts
  /// every register at its standard value. Fails with DeviceError{ErrorNumber::illegalFunctionCall}
  /// when the adapter cannot show the mode (no graphics at all, or the mode is not in
  /// supportedModes); nothing changes.
  void setMode(int mode);
  /// False for a display that has no graphics modes at all.
  bool supportsGraphics = true;
  /// The modes this adapter can show.
  std::vector<int> supportedModes{3, 0x10, 0x12, 0x13};

  /// Grows with every change that a presenter must show.
  std::uint64_t version() const { return version_; }

  /// The screen of the mode in pixels; 0 x 0 in text mode.
  int width() const;
  int height() const;
  /// True in the 16-colour modes, whose memory is four bit planes.
  bool planar() const { return mode_ == 0x10 || mode_ == 0x12; }

  /// Sequencer index 2: the planes that a write reaches (low four bits).
  void setMapMask(std::uint8_t planes) { mapMask_ = planes & 0x0F; }
  std::uint8_t mapMask() const { return mapMask_; }
  /// Graphics Controller registers 0 to 8; other indexes are ignored (read back as 0).
  void setGraphicsRegister(int index, std::uint8_t value);
  std::uint8_t graphicsRegister(int index) const;
  /// The four latches, plane 0 first.
  const std::array<std::uint8_t, 4>& latches() const { return latches_; }

  /// A write of video memory at an offset from segment A000h: through the Map Mask and the
  /// Graphics Controller in the 16-colour modes, one pixel in mode 0x13. Offsets past 64 KB,
  /// and writes in text mode, change nothing.
  void write(std::size_t offset, std::uint8_t value);
  /// `count` writes of the same byte at successive offsets from `offset`, as write() does them.
  void writeRun(std::size_t offset, std::size_t count, std::uint8_t value);
  /// A read of video memory: in the 16-colour modes it loads the latches from all four planes
  /// and gives the plane of Read Map Select (read mode 0) or the colour compare (read mode 1).
  std::uint8_t read(std::size_t offset);

  /// The byte of one plane at an offset, as a test or a presenter sees it (no latch load).
  std::uint8_t planeByte(int plane, std::size_t offset) const;
  /// The byte of linear memory at an offset (mode 0x13).
  std::uint8_t linearByte(std::size_t offset) const;

  /// Palette register 0 to 15 takes a 6-bit value at once.
  void setPaletteRegister(int index, int value);
  std::uint8_t paletteRegister(int index) const;
  /// DAC colour 0 to 255 takes red, green and blue (6 bits each) at once.
  void setDacColor(int index, int red, int green, int blue);
  DacColor dacColor(int index) const;

  /// The colour number of a pixel (0 outside the screen).
  std::uint8_t colorNumber(int x, int y) const;
  /// The colour a pixel shows, as 0xRRGGBB with each 6-bit DAC component widened to 8 bits
  /// (63 gives 255, 42 gives 170, 21 gives 85); 0 outside the screen.
  std::uint32_t rgb(int x, int y) const;
  /// The colours of the whole screen as rgb() gives them, row by row from the top left.
  std::vector<std::uint32_t> screenRgb() const;
  /// The same colours as three bytes each (red, green, blue), into `out` (resized to fit).
  void screenRgb24(std::vector<std::uint8_t>& out) const;

 protected:
  /// The colour each colour number shows now, as rgb() gives it.
  std::array<std::uint32_t, 256> shownColors() const;
  void resetRegisters();
  void changed() { ++version_; }

  int mode_ = 3;
  std::uint64_t version_ = 0;
  std::uint8_t mapMask_ = 0x0F;
  std::array<std::uint8_t, 9> graphics_{};
  std::array<std::uint8_t, 4> latches_{};
  std::array<std::vector<std::uint8_t>, 4> planes_;
  std::vector<std::uint8_t> linear_;
  std::array<std::uint8_t, 16> palette_{};
  std::array<DacColor, 256> dac_{};
};

/// The standard 64-colour EGA palette as DAC colours: bits 0-2 blue, green, red at two thirds,
/// bits 3-5 at one third of full intensity.
DacColor egaDacColor(int value);
/// DAC colour `index` of the standard 256-colour VGA palette that mode 0x13 loads.
DacColor standardVgaColor(int index);

}  // namespace qv
