/*
 * Drives a simulated video adapter through register, memory and mode calls, then checks plane
 * bytes, colour numbers and the RGB that each pixel yields. In the planar modes a write passes
 * through the map mask, the set/reset, rotate and logical stages and the bit mask, the last two
 * drawing on latches that an earlier read has filled, so the order of reads and writes matters.
 * Each test works on an adapter of its own, and a mode must be set first because that loads the
 * registers and colours the expectations rest on.
 */
#include "platform/video_adapter.h"

#include <gtest/gtest.h>

#include "platform/device_error.h"
#include "tests/support/case_names.h"

namespace qv {
namespace {

using G = VideoAdapter::GraphicsRegister;

class VideoAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override { video.setMode(0x12); }
  // Writes a byte to every plane: plane p gets values[p].
  void fillPlanes(std::size_t offset, std::array<std::uint8_t, 4> values) {
    for (int plane = 0; plane < 4; ++plane) {
      video.setMapMask(static_cast<std::uint8_t>(1 << plane));
      video.write(offset, values[static_cast<std::size_t>(plane)]);
    }
    // Later writes count on all four planes: with the mask left at 8, they would reach plane 3
    // alone.
    video.setMapMask(0x0F);
  }
  VideoAdapter video;
};

TEST_F(VideoAdapterTest, MapMaskSelectsThePlanesAWriteReaches) {
  video.setMapMask(0x05);
  video.write(10, 0xA5);
  EXPECT_EQ(video.planeByte(0, 10), 0xA5);
  EXPECT_EQ(video.planeByte(1, 10), 0x00);
  EXPECT_EQ(video.planeByte(2, 10), 0xA5);
  EXPECT_EQ(video.planeByte(3, 10), 0x00);
  EXPECT_EQ(video.colorNumber(0, 0), 0);
  // Pixel 80 is the top bit of byte 80 / 8 = 10. 0xA5 has that bit set in planes 0 and 2, so the
  // number is 1 + 4 = 5.
  EXPECT_EQ(video.colorNumber(80, 0), 5) << "byte 10 holds pixels 80-87";
}

TEST_F(VideoAdapterTest, BitMaskKeepsTheOtherBitsFromTheLatches) {
  fillPlanes(7, {0x0F, 0x3C, 0xFF, 0x00});
  video.setGraphicsRegister(G::bitMask, 0xF0);
  // The read returns one plane but latches all four, and the masked write below needs those
  // latches.
  EXPECT_EQ(video.read(7), 0x0F) << "read map 0 gives plane 0";
  EXPECT_EQ(video.latches()[1], 0x3C);
  video.write(7, 0xAA);
  // Mask 0xF0 takes the high half from the data and the low half from the latch: 0xA0 | 0x0F =
  // 0xAF, and for plane 1 0xA0 | 0x0C = 0xAC.
  EXPECT_EQ(video.planeByte(0, 7), 0xAF);
  EXPECT_EQ(video.planeByte(1, 7), 0xAC);
  EXPECT_EQ(video.planeByte(2, 7), 0xAF);
  EXPECT_EQ(video.planeByte(3, 7), 0xA0);
}

TEST_F(VideoAdapterTest, BitMaskWithoutALatchReadTakesOldLatches) {
  fillPlanes(0, {0xFF, 0xFF, 0xFF, 0xFF});
  video.read(1);  // latches from an empty byte
  video.setGraphicsRegister(G::bitMask, 0x0F);
  video.write(0, 0x00);
  EXPECT_EQ(video.planeByte(0, 0), 0x00) << "the unmasked bits come from the latches, not memory";
}

TEST_F(VideoAdapterTest, SetResetRotateAndLogicalFunction) {
  video.setGraphicsRegister(G::setReset, 0x09);
  // Only planes 0 and 1 take their set/reset bit, spread over the whole byte; planes 2 and 3 take
  // the rotated data, 0x12 becoming 0x21.
  video.setGraphicsRegister(G::enableSetReset, 0x03);
  video.setGraphicsRegister(G::dataRotate, 0x04);  // rotate right by 4, replace
  video.write(0, 0x12);
  EXPECT_EQ(video.planeByte(0, 0), 0xFF) << "set/reset bit 0";
  EXPECT_EQ(video.planeByte(1, 0), 0x00) << "set/reset bit 1";
  EXPECT_EQ(video.planeByte(2, 0), 0x21) << "rotated data";
  video.setGraphicsRegister(G::enableSetReset, 0);
  video.setGraphicsRegister(G::dataRotate, 0x18);  // XOR with the latches
  // Refills the latches with the bytes just written, so the XOR gives 0xFF ^ 0xF0 = 0x0F in plane
  // 0 and 0x21 ^ 0xF0 = 0xD1 in plane 2.
  video.read(0);
  video.write(0, 0xF0);
  EXPECT_EQ(video.planeByte(0, 0), 0x0F);
  EXPECT_EQ(video.planeByte(2, 0), 0xD1);
}

TEST_F(VideoAdapterTest, ReadModeOneComparesColours) {
  fillPlanes(0, {0xF0, 0xCC, 0x00, 0x00});  // colours 3,3,1,1,2,2,0,0
  video.setGraphicsRegister(G::graphicsMode, 0x08);
  video.setGraphicsRegister(G::colorCompare, 3);
  // A result bit is 1 where the pixel's colour matches: only the first two pixels are 3, hence
  // 0xC0. Comparing plane 0 alone also admits colour 1, hence 0xF0.
  EXPECT_EQ(video.read(0), 0xC0);
  video.setGraphicsRegister(G::colorDontCare, 0x01);  // plane 0 alone
  EXPECT_EQ(video.read(0), 0xF0);
}

TEST_F(VideoAdapterTest, WritesOutsideVideoMemoryChangeNothing) {
  video.write(VideoAdapter::memorySize, 0xFF);
  // The largest offset would wrap round to a small one if a bounds check added to it.
  video.write(~std::size_t{0}, 0xFF);
  EXPECT_EQ(video.read(VideoAdapter::memorySize), 0xFF);
  EXPECT_EQ(video.rgb(640, 0), 0u);
  EXPECT_EQ(video.rgb(-1, 0), 0u);
  EXPECT_EQ(video.colorNumber(0, 480), 0);
}

TEST_F(VideoAdapterTest, ModeSetClearsMemoryAndRestoresStandardState) {
  video.write(0, 0xFF);
  video.setMapMask(1);
  video.setGraphicsRegister(G::bitMask, 0x01);
  video.setPaletteRegister(1, 63);
  video.setMode(0x10);
  EXPECT_EQ(video.planeByte(0, 0), 0);
  EXPECT_EQ(video.mapMask(), 0x0F);
  EXPECT_EQ(video.graphicsRegister(G::bitMask), 0xFF);
  EXPECT_EQ(video.paletteRegister(1), 1);
  EXPECT_EQ(video.width(), 640);
  EXPECT_EQ(video.height(), 350);
}

struct StandardColor {
  int mode;
  int colorNumber;
  std::uint32_t rgb;
};

class StandardPaletteTest : public ::testing::TestWithParam<StandardColor> {};

TEST_P(StandardPaletteTest, ModeSetLoadsTheStandardColours) {
  const StandardColor c = GetParam();
  VideoAdapter video;
  video.setMode(c.mode);
  if (video.planar()) {
    for (int plane = 0; plane < 4; ++plane) {
      video.setMapMask(static_cast<std::uint8_t>(1 << plane));
      // Each plane holds one bit of the colour number: 6 is binary 0110, so planes 1 and 2 get
      // 0xFF and the others 0x00.
      video.write(0, (c.colorNumber >> plane) & 1 ? 0xFF : 0x00);
    }
  } else {
    video.write(0, static_cast<std::uint8_t>(c.colorNumber));
  }
  EXPECT_EQ(video.colorNumber(0, 0), c.colorNumber);
  EXPECT_EQ(video.rgb(0, 0), c.rgb) << std::hex << video.rgb(0, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, StandardPaletteTest,
    ::testing::Values(StandardColor{0x10, 1, 0x0000AA}, StandardColor{0x10, 6, 0xAA5500},
                      StandardColor{0x12, 7, 0xAAAAAA}, StandardColor{0x12, 8, 0x555555},
                      StandardColor{0x12, 14, 0xFFFF55}, StandardColor{0x12, 15, 0xFFFFFF},
                      StandardColor{0x13, 4, 0xAA0000}, StandardColor{0x13, 31, 0xFFFFFF},
                      StandardColor{0x13, 32, 0x0000FF}, StandardColor{0x13, 40, 0xFF0000},
                      StandardColor{0x13, 44, 0xFFFF00}, StandardColor{0x13, 48, 0x00FF00},
                      StandardColor{0x13, 104, 0x000071}, StandardColor{0x13, 248, 0x000000}),
    test::namedBy([](const StandardColor& c) {
      return "mode " + std::to_string(c.mode) + " colour " + std::to_string(c.colorNumber);
    }));

TEST(VideoAdapterModes, MissingModeFailsWithError5AndChangesNothing) {
  VideoAdapter video;
  video.supportedModes = {3, 0x10};
  video.setMode(0x10);
  video.write(0, 0xFF);
  try {
    video.setMode(0x12);
    FAIL() << "mode set";
  } catch (const DeviceError& e) {
    EXPECT_EQ(e.number, 5);
  }
  EXPECT_EQ(video.mode(), 0x10);
  EXPECT_EQ(video.planeByte(0, 0), 0xFF);
  // Mode 0x10 is still in the supported list, so the refusal below comes from this flag alone;
  // text mode 3 still sets and reports a width of 0.
  video.supportsGraphics = false;
  EXPECT_THROW(video.setMode(0x10), DeviceError);
  EXPECT_NO_THROW(video.setMode(3));
  EXPECT_EQ(video.width(), 0);
}

TEST(VideoAdapterModes, LinearModeSendsColourNumbersToTheDac) {
  VideoAdapter video;
  video.setMode(0x13);
  // DAC levels run from 0 to 63 and widen to eight bits: 63 becomes 0xFF and 21 becomes 0x55.
  video.setDacColor(200, 63, 21, 0);
  // One byte per pixel and 320 to a row: 321 = 1 * 320 + 1, the pixel at column 1, row 1.
  video.write(321, 200);
  EXPECT_EQ(video.rgb(1, 1), 0xFF5500u);
  EXPECT_EQ(video.rgb(0, 1), 0u);
}

}  // namespace
}  // namespace qv
