// Pictures made by other programs (netpbm, ImageMagick), drawn by build/pcx_to_ppm and compared
// pixel for pixel with netpbm's or ImageMagick's own decoding of the same file, once the file's
// colours have gone through what the chosen mode does to them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pictures/pcxheadr.h"
#include "platform/video_adapter.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

// Pixels lie row after row from the top, three bytes each with no padding, and at() packs one as
// RRGGBB. It does no range check, so callers keep x and y inside width and height. In a picture
// 320 wide, pixel (5, 2) starts at byte (2 * 320 + 5) * 3 = 1935.
struct Ppm {
  int width = 0;
  int height = 0;
  std::string pixels;  // red, green, blue bytes
  std::uint32_t at(int x, int y) const {
    // Read as unsigned char because a plain char may be signed, and a component of 80h or more
    // would then spread ones over the higher components.
    const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) +
                    (static_cast<std::size_t>(y) * width + x) * 3;
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
};

Ppm readPpm(const std::string& name) {
  const std::string bytes = readFile(name);
  std::istringstream in(bytes);
  std::string magic;
  in >> magic;
  // Each header number may be preceded by white space and by any number of # comment lines, so
  // both are skipped until something else comes up.
  const auto number = [&] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    int n = 0;
    in >> n;
    return n;
  };
  Ppm ppm;
  ppm.width = number();
  ppm.height = number();
  const int maxValue = number();
  // Exactly one byte separates the header from the pixels. Skipping white space here would also
  // swallow leading pixels whose value happens to be 20h or 0Ah.
  in.get();
  if (magic != "P6" || maxValue != 255) throw std::runtime_error(name + ": not a P6 PPM");
  ppm.pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
  // Extra bytes after the last pixel are tolerated; too few are refused here, because at() would
  // read past the end of the string.
  if (ppm.pixels.size() < static_cast<std::size_t>(ppm.width) * ppm.height * 3)
    throw std::runtime_error(name + ": short PPM");
  return ppm;
}

bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The parentheses make the redirection cover every command of a pipeline, not just the last. The
// status is still that of the last command, so in "pnmquant ... | ppmtopcx" it is ppmtopcx that
// decides.
int shell(const std::string& command) {
  return std::system(("(" + command + ") 2>/dev/null").c_str());
}

// Gives a DAC colour the same RRGGBB form as Ppm::at, so the two can be compared directly.
std::uint32_t packed(DacColor c) {
  return (std::uint32_t{widenComponent(c.red)} << 16) |
         (std::uint32_t{widenComponent(c.green)} << 8) | widenComponent(c.blue);
}

// What a mode shows for a colour of the file: two bits per component through egaColorValue in
// 640 x 350, six bits per component through the DAC in the other modes.
std::uint32_t throughMode(std::int16_t pictureMode, std::uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16) & 0xFF;
  const int g = static_cast<int>(rgb >> 8) & 0xFF;
  const int b = static_cast<int>(rgb) & 0xFF;
  if (pictureMode == egaPictureMode) return packed(egaDacColor(egaColorValue(r, g, b)));
  // The division drops the low two bits: 168 and 171 both become 42, and 255 becomes 63, the
  // largest DAC component.
  return packed(DacColor{static_cast<std::uint8_t>(r / 4), static_cast<std::uint8_t>(g / 4),
                         static_cast<std::uint8_t>(b / 4)});
}

struct RealCase {
  const char* name;
  const char* tool;     // the program that must be there
  std::string command;  // makes PIC.PCX (and may use SRC.PPM)
  // 640480 means 640 x 480 and 123077 means 123 x 77, so a height has to stay below 1000.
  int source;           // 0: none; else the size of SRC.PPM as width * 1000 + height
  bool versionThree;    // the file's version byte is set to 3 afterwards
  int mode;             // the display mode expected
  const char* decoder;  // "pcxtoppm" or "convert"
};

// Lets a failing test print the case by name; googletest would otherwise dump the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const RealCase& c) {
  return out << c.name;
}

class RealPictureTest : public ::testing::TestWithParam<RealCase> {
 protected:
  TempDir dir;
};

TEST_P(RealPictureTest, DrawsTheColoursAnotherDecoderReads) {
  const RealCase& c = GetParam();
  for (const std::string& tool :
       {std::string("ppmpat"), std::string(c.tool), std::string(c.decoder)})
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  if (c.source) {
    const std::string size =
        std::to_string(c.source / 1000) + " " + std::to_string(c.source % 1000);
    // The fixed seed gives the same camouflage pattern on every run, so a mismatch can be
    // repeated.
    ASSERT_EQ(shell("ppmpat -camo -randomseed=7 " + size + " > SRC.PPM"), 0);
  }
  ASSERT_EQ(shell(c.command), 0) << c.command;
  std::string file = readFile("PIC.PCX");
  ASSERT_GE(file.size(), 128u);
  // The other decoder reads the file as it was made, with its own palette.
  const std::string decode = std::string(c.decoder) == "convert"
                                 ? "convert PIC.PCX -depth 8 ppm:REF.PPM"
                                 : "pcxtoppm PIC.PCX > REF.PPM";
  ASSERT_EQ(shell(decode), 0);
  const Ppm reference = readPpm("REF.PPM");

  PictureHeaderBlock block = makePictureHeaderBlock();
  // The mode is chosen from the header as it was made, before a version-3 case changes the version
  // byte below.
  std::copy_n(file.begin(), 68, block.begin());
  const std::int16_t pictureMode = choosePictureMode(block);
  const bool eightBit = file[3] == 8;
  // A version-3 file is shown with the standard palette: the reference colour is turned back
  // into its colour number through the file's palette, and that number shown in the mode.
  std::vector<std::uint32_t> filePalette;
  for (int i = 0; i < (eightBit ? 256 : 16); ++i) {
    // The 256-colour palette is the last 768 bytes of the file, entry 255 being its last three.
    // The 16-colour one is in the header from byte 16, so entry 15 takes bytes 61 to 63.
    const std::size_t at =
        eightBit ? file.size() - 768 + 3 * i : 16 + 3 * static_cast<std::size_t>(i);
    const auto byte = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(file[k]));
    };
    filePalette.push_back((byte(at) << 16) | (byte(at + 1) << 8) | byte(at + 2));
  }
  // Only its mode is ever set, so its palette registers and DAC stay as the mode leaves them: the
  // standard colours a version-3 file is expected in.
  VideoAdapter standard;
  standard.setMode(displayModeFor(pictureMode));
  if (c.versionThree) {
    // This has to follow the other decoder's run, which needs the file with its own version. The
    // file is written back because pcx_to_ppm reads it from disk.
    file[1] = 3;
    writeFile("PIC.PCX", file);
  }

  const std::string tool = std::string(QV_BINARY_DIR) + "/pcx_to_ppm";
  ASSERT_EQ(std::system((tool + " PIC.PCX OURS.PPM").c_str()), 0);
  const Ppm ours = readPpm("OURS.PPM");
  // Used for its size alone: the output must be the whole screen of the expected mode, however
  // small the picture is.
  VideoAdapter shown;
  shown.setMode(c.mode);
  ASSERT_EQ(ours.width, shown.width());
  ASSERT_EQ(ours.height, shown.height());

  // Only the common part is compared. A 700 x 500 picture in mode 12h is checked over 640 x 480, a
  // 123 x 77 one over its own area.
  const int width = std::min(reference.width, ours.width);
  const int height = std::min(reference.height, ours.height);
  int mismatches = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t theirs = reference.at(x, y);
      std::uint32_t expected = throughMode(pictureMode, theirs);
      if (c.versionThree) {
        const auto it = std::find(filePalette.begin(), filePalette.end(), theirs);
        ASSERT_NE(it, filePalette.end()) << "colour not in the file's palette";
        // The first entry with the colour wins, so a colour that stands twice in the palette
        // counts as its lower number.
        const int number = static_cast<int>(it - filePalette.begin());
        // In 256 colours the number selects a DAC entry directly; in 16 colours it goes through a
        // palette register first.
        expected = pictureMode == vga256PictureMode
                       ? packed(standard.dacColor(number))
                       : packed(standard.dacColor(standard.paletteRegister(number)));
      }
      // Every differing pixel is counted, but only the first five are described, so a wholly wrong
      // picture does not flood the log.
      if (ours.at(x, y) != expected && ++mismatches <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << ours.at(x, y)
                      << " instead of " << expected << " (file colour " << theirs << ")";
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Right of a 16-colour picture the screen keeps colour 0, in the picture's colour 0.
  if (!eightBit && !c.versionThree && reference.width < ours.width) {
    // For a picture 320 wide on a 640 screen this is pixel (639, 0). Version-3 files are left out
    // because their own palette is not the one shown.
    EXPECT_EQ(ours.at(ours.width - 1, 0), throughMode(pictureMode, filePalette[0]));
  }
}

// With 16 colours or fewer the size decides the mode: 400 x 300 fits the 350 lines of mode 10h,
// while 333 x 360 needs mode 12h. The 256-colour files expect 13h at any size, even when 640 x 480
// is cut to 320 x 200. The case names become test names, so they keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Netpbm, RealPictureTest,
    ::testing::Values(
        RealCase{"sixteen_640x480", "ppmtopcx", "pnmquant 16 SRC.PPM | ppmtopcx > PIC.PCX", 640480,
                 false, 0x12, "pcxtoppm"},
        RealCase{"sixteen_640x350", "ppmtopcx", "pnmquant 16 SRC.PPM | ppmtopcx > PIC.PCX", 640350,
                 false, 0x10, "pcxtoppm"},
        RealCase{"sixteen_320x200", "ppmtopcx", "pnmquant 16 SRC.PPM | ppmtopcx > PIC.PCX", 320200,
                 false, 0x10, "pcxtoppm"},
        RealCase{"sixteen_123x77", "ppmtopcx", "pnmquant 16 SRC.PPM | ppmtopcx > PIC.PCX", 123077,
                 false, 0x10, "pcxtoppm"},
        RealCase{"sixteen_700x500_cut", "ppmtopcx", "pnmquant 16 SRC.PPM | ppmtopcx > PIC.PCX",
                 700500, false, 0x12, "pcxtoppm"},
        RealCase{"eight_in_three_planes", "ppmtopcx", "pnmquant 8 SRC.PPM | ppmtopcx > PIC.PCX",
                 400300, false, 0x10, "pcxtoppm"},
        RealCase{"two_in_one_plane", "ppmtopcx", "pnmquant 2 SRC.PPM | ppmtopcx > PIC.PCX", 333360,
                 false, 0x12, "pcxtoppm"},
        RealCase{"many_320x200", "ppmtopcx", "pnmquant 256 SRC.PPM | ppmtopcx > PIC.PCX", 320200,
                 false, 0x13, "pcxtoppm"},
        RealCase{"many_199x150", "ppmtopcx", "pnmquant 256 SRC.PPM | ppmtopcx > PIC.PCX", 199150,
                 false, 0x13, "pcxtoppm"},
        RealCase{"many_640x480_cut", "ppmtopcx", "pnmquant 256 SRC.PPM | ppmtopcx > PIC.PCX",
                 640480, false, 0x13, "pcxtoppm"},
        RealCase{"version3_sixteen_640x480", "ppmtopcx", "pnmquant 16 SRC.PPM | ppmtopcx > PIC.PCX",
                 640480, true, 0x12, "pcxtoppm"},
        RealCase{"version3_sixteen_320x200", "ppmtopcx", "pnmquant 16 SRC.PPM | ppmtopcx > PIC.PCX",
                 320200, true, 0x10, "pcxtoppm"},
        RealCase{"version3_many_320x200", "ppmtopcx", "pnmquant 256 SRC.PPM | ppmtopcx > PIC.PCX",
                 320200, true, 0x13, "pcxtoppm"}),
    [](const ::testing::TestParamInfo<RealCase>& param) { return std::string(param.param.name); });

// The 16-colour picture expects 13h here, though ppmtopcx's file of the same size expects 12h: the
// way the file stores its pixels counts, not how many colours it uses. The last two cases pair one
// program's writer with the other's reader, so a mistake shared by both halves of one program
// cannot hide.
INSTANTIATE_TEST_SUITE_P(
    ImageMagick, RealPictureTest,
    ::testing::Values(
        RealCase{"many_320x200", "convert", "convert SRC.PPM -colors 256 PCX:PIC.PCX", 320200,
                 false, 0x13, "convert"},
        RealCase{"sixteen_as_eight_bits_640x480", "convert",
                 "convert SRC.PPM -colors 16 PCX:PIC.PCX", 640480, false, 0x13, "convert"},
        RealCase{"many_77x55_read_by_netpbm", "convert", "convert SRC.PPM -colors 200 PCX:PIC.PCX",
                 77055, false, 0x13, "pcxtoppm"},
        RealCase{"netpbm_file_read_by_imagemagick", "ppmtopcx",
                 "pnmquant 16 SRC.PPM | ppmtopcx > PIC.PCX", 640480, false, 0x12, "convert"}),
    [](const ::testing::TestParamInfo<RealCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qv::test
