// The 16 colours of the text screen and the widening of the DAC's components.
#include "platform/pc_colors.h"

#include <gtest/gtest.h>

#include "platform/video_adapter.h"

namespace qv {
namespace {

// The VGA text palette as every reference gives it.
constexpr std::uint32_t vgaText[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

TEST(PcColors, TheSixteenColoursOfTheTextScreen) {
  for (int number = 0; number < 16; ++number)
    EXPECT_EQ(textColorRgb(number), vgaText[number]) << number;
}

TEST(PcColors, WideningGivesTheFullRange) {
  EXPECT_EQ(widenComponent(0), 0);
  EXPECT_EQ(widenComponent(21), 85);
  EXPECT_EQ(widenComponent(42), 170);
  EXPECT_EQ(widenComponent(63), 255);
  for (int v = 1; v < 64; ++v)
    EXPECT_GT(widenComponent(static_cast<std::uint8_t>(v)),
              widenComponent(static_cast<std::uint8_t>(v - 1)));
}

// The adapter's standard EGA palette of the 16-colour graphics modes shows the same colours
// as the text screen: a picture's colour numbers mean what the page's mean.
TEST(PcColors, TheGraphicsModesStandardPaletteShowsTheTextColours) {
  for (const int mode : {0x10, 0x12}) {
    VideoAdapter video;
    video.setMode(mode);
    for (int number = 0; number < 16; ++number)
      EXPECT_EQ(rgbOf(video.dacColor(video.paletteRegister(number))), textColorRgb(number))
          << "mode " << mode << " colour " << number;
  }
  for (int number = 0; number < 16; ++number)
    EXPECT_EQ(rgbOf(standardVgaColor(number)), textColorRgb(number)) << number;
}

}  // namespace
}  // namespace qv
