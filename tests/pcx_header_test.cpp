/*
 * Follows a PCX picture from its header to the screen: colour conversion, choice of mode, reading
 * or refusing the header, setting the palette, and the messages the program shows when it fails.
 * The tests build files from the fixture's byte helpers, then either call the header reader alone
 * or draw the picture and inspect the adapter's mode, registers and pixels. A successful header
 * read leaves the file open for the caller, whereas a refusal closes it, and the count of open
 * files checks both. The last group goes through showPicture, where a refused file gives a message
 * and a missing mode ends in the error trap.
 */
#include <gtest/gtest.h>

#include "pictures/pcxheadr.h"
#include "pictures/picture_display.h"
#include "pictures/picture_drawing.h"
#include "pictures/picture_reader.h"
#include "platform/video_adapter.h"
#include "shell/message_line.h"
#include "tests/pcx_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

// A 16-colour picture of the given rows: 640 wide, one plane, every byte FFh.
std::string planarPicture(std::int16_t yMin, std::int16_t yMax, std::uint8_t version = 5) {
  PcxHeader h;
  h.version = version;
  h.planes = 1;
  h.xMax = 639;
  h.yMin = yMin;
  h.yMax = yMax;
  h.bytesPerLine = 80;
  // Both end rows count: 0 to 349 makes 350 rows of 80 bytes. The header's palette stays all zero,
  // which matters to the tests of versions 3 and 5.
  return pcxHeaderBytes(h) + runs(80 * (yMax - yMin + 1), 0xFF);
}

// Every pixel is colour 3, and the palette follows the encoded data directly. A line has as many
// bytes as pixels, so there is no padding.
std::string linearPicture(int width, int rows) {
  return pcxHeaderBytes(linearHeader(width, rows, width)) + runs(width * rows, 3) + rampPalette();
}

TEST(EgaColorValue, TakesTheTopTwoBitsOfEachComponent) {
  EXPECT_EQ(egaColorValue(0, 0, 0), 0);
  EXPECT_EQ(egaColorValue(0, 0, 170), 1);
  // 170 is binary 10 in its top two bits and 85 is 01. The upper bit counts 4, 2 or 1 for red,
  // green or blue and the lower bit 32, 16 or 8, so (170, 85, 0) gives 4 + 16 = 20.
  EXPECT_EQ(egaColorValue(170, 85, 0), 20);
  EXPECT_EQ(egaColorValue(255, 255, 85), 62);
  EXPECT_EQ(egaColorValue(255, 255, 255), 63);
}

struct ModeCase {
  std::int16_t yMin;
  std::int16_t yMax;
  std::uint8_t bitsPerPixel;
  std::int16_t expected;
};

class ChoosePictureModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ChoosePictureModeTest, ChoosesByRowsAndBitsPerPixel) {
  const ModeCase c = GetParam();
  PcxHeader h;
  h.yMin = c.yMin;
  h.yMax = c.yMax;
  h.bitsPerPixel = c.bitsPerPixel;
  const std::string header = pcxHeaderBytes(h);
  PictureHeaderBlock block = makePictureHeaderBlock();
  // The block keeps only the first 68 bytes of the 128-byte header, which reach just past
  // bytesPerLine at 66 and 67. The block's remaining bytes are for a 256-colour palette.
  std::copy_n(header.begin(), 68, block.begin());
  EXPECT_EQ(choosePictureMode(block), c.expected);
}

// The row count is Ymax - Ymin + 1, and 350 is the last that still gives 5. For -32768 to 32767
// that is 65536 rows; 16-bit arithmetic would wrap to 0 and choose 5 instead of 8. With 8 bits per
// pixel the rows do not matter.
INSTANTIATE_TEST_SUITE_P(Modes, ChoosePictureModeTest,
                         ::testing::Values(ModeCase{0, 349, 1, 5},    // 350 rows stay in 640 x 350
                                           ModeCase{0, 350, 1, 8},    // 351 rows take 640 x 480
                                           ModeCase{0, 199, 1, 5},    // 320 x 200 with 16 colours
                                           ModeCase{100, 449, 1, 5},  // rows counted from Ymin
                                           ModeCase{-32768, 32767, 1, 8},  // no 16-bit wrap-around
                                           ModeCase{0, 479, 8, 9},  // 8 bits: always 320 x 200
                                           ModeCase{0, 9, 8, 9}),
                         namedBy([](const ModeCase& c) {
                           // GoogleTest needs a different name for each case, and it takes all
                           // three values to tell these apart.
                           return "Ymin " + std::to_string(c.yMin) + " Ymax " +
                                  std::to_string(c.yMax) + " " + std::to_string(c.bitsPerPixel) +
                                  " bits";
                         }));

// Members are destroyed in reverse order, so the temporary directory outlives the objects declared
// after it.
class PcxFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  CountingFiles files;
  VideoAdapter video;
};

TEST_F(PcxFileTest, VersionThreeKeepsTheStandardPaletteOfTheMode) {
  writeFile("V3.PCX", planarPicture(0, 349, 3));
  ASSERT_TRUE(drawPictureFile(files, video, "V3.PCX"));
  EXPECT_EQ(video.mode(), 0x10);
  // The palette in the file is all zero, so a value of 20 here shows that version 3 files have
  // theirs ignored.
  EXPECT_EQ(video.paletteRegister(6), 20);
  EXPECT_EQ(video.paletteRegister(1), 1);
  EXPECT_EQ(video.rgb(0, 0), 0x0000AAu) << "colour 1 is blue";
}

TEST_F(PcxFileTest, EgaModeTakesEgaValuesAndLeavesTheDac) {
  PcxHeader h;
  h.planes = 1;
  h.xMax = 639;
  h.yMax = 349;
  h.bytesPerLine = 80;
  h.palette[3] = 170;  // colour 1: (170, 85, 0)
  h.palette[4] = 85;
  writeFile("EGA.PCX", pcxHeaderBytes(h) + runs(80 * 350, 0xFF));
  ASSERT_TRUE(drawPictureFile(files, video, "EGA.PCX"));
  EXPECT_EQ(video.mode(), 0x10);
  // The register holds 4 for red and 16 for green. The pixel's colour is found in two steps, from
  // colour 1 to register value 20 and from there to DAC entry 20, which shows as AA5500.
  EXPECT_EQ(video.paletteRegister(1), 20);
  EXPECT_EQ(video.paletteRegister(0), 0);
  EXPECT_EQ(video.rgb(0, 0), 0xAA5500u);
  EXPECT_EQ(video.dacColor(20).green, 21) << "the DAC keeps the EGA colours";
}

TEST_F(PcxFileTest, VgaModeTakesIdentityPaletteAndDacColours) {
  PcxHeader h;
  h.planes = 1;
  h.xMax = 639;
  h.yMax = 479;
  h.bytesPerLine = 80;
  // Each of the 48 bytes differs, so a swapped component or colour would show. The largest is 47 *
  // 5 + 3 = 238, which still fits a byte.
  for (std::size_t i = 0; i < 48; ++i)
    h.palette[i] = static_cast<std::uint8_t>(i * 5 + 3);
  writeFile("VGA.PCX", pcxHeaderBytes(h) + runs(80 * 480, 0xFF));
  ASSERT_TRUE(drawPictureFile(files, video, "VGA.PCX"));
  EXPECT_EQ(video.mode(), 0x12);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(video.paletteRegister(i), i);
    const DacColor c = video.dacColor(i);
    // Colour i has its red at byte 3i, which is 15i + 3; green and blue follow with 5 more each.
    // Dividing by 4 turns 8-bit components into the DAC's 6 bits.
    EXPECT_EQ(c.red, (i * 15 + 3) / 4);
    EXPECT_EQ(c.green, (i * 15 + 8) / 4);
    EXPECT_EQ(c.blue, (i * 15 + 13) / 4);
  }
  // Colour 1 = (18, 23, 28) / 4 = (4, 5, 7), widened to 8 bits.
  EXPECT_EQ(video.rgb(0, 0), (16u << 16) | (20u << 8) | 28u);
}

TEST_F(PcxFileTest, AllZeroPaletteOfVersionFiveIsBlack) {
  writeFile("BLACK.PCX", planarPicture(0, 349));
  ASSERT_TRUE(drawPictureFile(files, video, "BLACK.PCX"));
  // The pixel has to be colour 1 first; otherwise black could also mean that nothing was drawn.
  EXPECT_EQ(video.colorNumber(0, 0), 1);
  EXPECT_EQ(video.rgb(0, 0), 0u);
}

TEST_F(PcxFileTest, EightBitPaletteIsTheLast768BytesWithOrWithoutMarker) {
  writeFile("RAMP.PCX", linearPicture(320, 200));  // no 0Ch marker before the palette
  ASSERT_TRUE(drawPictureFile(files, video, "RAMP.PCX"));
  EXPECT_EQ(video.mode(), 0x13);
  for (int i : {0, 3, 128, 255}) {
    const DacColor c = video.dacColor(i);
    // The ramp palette's colour i is (i, 255 - i, i / 2), so colour 3 has green 252 / 4 = 63, the
    // highest DAC value.
    EXPECT_EQ(c.red, i / 4);
    EXPECT_EQ(c.green, (255 - i) / 4);
    EXPECT_EQ(c.blue, i / 2 / 4);
  }
}

TEST_F(PcxFileTest, HeaderReaderLeavesTheFileAtTheImageData) {
  writeFile("RAMP.PCX", linearPicture(16, 2));
  PictureReader reader;
  PictureHeaderBlock block = makePictureHeaderBlock();
  // The reader returns -1 for success and 0 for a refusal.
  ASSERT_EQ(readPictureHeader(files, reader, "RAMP.PCX", block), -1);
  // The palette was read from the end of the file, yet the position must be just past the 128-byte
  // header, where decoding starts.
  EXPECT_EQ(files.position(reader.pictureFile), 128);
  EXPECT_EQ(reader.blockCount, 513);
  EXPECT_EQ(reader.bytesPerLine, 16);
  EXPECT_EQ(reader.yMax, 1);
  EXPECT_EQ(block[3], 8);
  // Colour 255 starts at byte 833, and its red is 255. The whole block is 68 + 768 = 836 bytes.
  EXPECT_EQ(block[68 + 3 * 255], 255) << "palette copied into bytes 68-835";
  EXPECT_EQ(block.size(), 836u);
  closePictureFile(files, reader);
  EXPECT_EQ(files.openCount, 0);
}

// A read may give fewer bytes than asked for without the file ending there: the header and the
// palette are read whole all the same.
TEST_F(PcxFileTest, HeaderAndPaletteAreReadWholeFromShortReads) {
  writeFile("RAMP.PCX", linearPicture(16, 2));
  DiskFiles disk;
  FaultyFiles shortReads(disk);
  // Each seed is a separate run with a new reader and block, so no run can pass on bytes left by
  // an earlier one. Byte 3 checks the header and byte 833 the far end of the palette.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    shortReads.shortenReads(seed);
    PictureReader reader;
    PictureHeaderBlock block = makePictureHeaderBlock();
    ASSERT_EQ(readPictureHeader(shortReads, reader, "RAMP.PCX", block), -1) << seed;
    EXPECT_EQ(block[3], 8);
    EXPECT_EQ(block[68 + 3 * 255], 255) << "the palette's last entry";
    closePictureFile(shortReads, reader);
  }
}

TEST_F(PcxFileTest, SixteenColourHeaderLeavesThePaletteBytesSpaces) {
  writeFile("P.PCX", planarPicture(0, 9));
  PictureReader reader;
  PictureHeaderBlock block = makePictureHeaderBlock();
  ASSERT_EQ(readPictureHeader(files, reader, "P.PCX", block), -1);
  // A picture with 1 bit per pixel has its 16 colours in the header. Nothing from the end of the
  // file, which is picture data here, may land in these bytes.
  EXPECT_EQ(block[68], ' ');
  EXPECT_EQ(block[835], ' ');
  closePictureFile(files, reader);
}

struct RefusalCase {
  const char* what;
  std::string name;
  std::string contents;  // written to the file named, when not empty
};

// Ten rows of 640 pixels, with only the layout left to the caller, so that a refusal comes from
// the values given.
PcxHeader layout(int bits, int planes, int bytesPerLine = 80) {
  PcxHeader h;
  h.bitsPerPixel = static_cast<std::uint8_t>(bits);
  h.planes = static_cast<std::uint8_t>(planes);
  h.xMax = 639;
  h.yMax = 9;
  h.bytesPerLine = static_cast<std::uint16_t>(bytesPerLine);
  return h;
}

std::string withData(const PcxHeader& h) {
  // 800 bytes are ten rows of 80 for one plane. The palette is always added, so "8 bits in 3
  // planes" is not refused merely for lacking one.
  return pcxHeaderBytes(h) + runs(800, 1) + rampPalette();
}

class RefusalTest : public PcxFileTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusedWithTheFileClosedAndTheAdapterUntouched) {
  const RefusalCase& c = GetParam();
  if (!c.contents.empty()) writeFile(c.name.empty() ? "X.PCX" : c.name, c.contents);
  // Comparing the version before and after shows that a refusal comes before any change to the
  // adapter, so the text screen stays as it was.
  const std::uint64_t before = video.version();
  PictureReader reader;
  PictureHeaderBlock block = makePictureHeaderBlock();
  EXPECT_EQ(readPictureHeader(files, reader, c.name, block), 0) << c.what;
  EXPECT_EQ(files.openCount, 0) << c.what;
  EXPECT_FALSE(drawPictureFile(files, video, c.name)) << c.what;
  EXPECT_EQ(video.mode(), 3);
  EXPECT_EQ(video.version(), before);
}

// One plane bit and four planes is an accepted layout, which leaves the encoding as the reason for
// the refusal.
PcxHeader unencoded() {
  PcxHeader h = layout(1, 4);
  h.encoding = 0;
  return h;
}

// "NOPAL.PCX" has only 128 + 4 = 132 bytes, far fewer than the 768 of a palette. The long name has
// 62 + 4 = 66 characters, one more than is accepted.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(RefusalCase{"empty name", "", ""},
                      RefusalCase{"missing file", "NONE.PCX", ""},
                      RefusalCase{"encoding 0", "RAW.PCX", withData(unencoded())},
                      RefusalCase{"2 bits in 1 plane", "B2.PCX", withData(layout(2, 1))},
                      RefusalCase{"4 bits in 1 plane", "B4.PCX", withData(layout(4, 1))},
                      RefusalCase{"8 bits in 3 planes", "RGB.PCX", withData(layout(8, 3))},
                      RefusalCase{"1 bit in 0 planes", "P0.PCX", withData(layout(1, 0))},
                      RefusalCase{"1 bit in 5 planes", "P5.PCX", withData(layout(1, 5))},
                      RefusalCase{"bytesPerLine 0", "BPL0.PCX", withData(layout(1, 4, 0))},
                      RefusalCase{"shorter than the header", "SHORT.PCX",
                                  pcxHeaderBytes(layout(1, 4)).substr(0, 100)},
                      RefusalCase{"8 bits, no room for a palette", "NOPAL.PCX",
                                  pcxHeaderBytes(layout(8, 1)) + runs(100, 1)},
                      RefusalCase{"name of 66 characters", std::string(62, 'N') + ".PCX",
                                  withData(layout(1, 4))}),
    namedBy([](const RefusalCase& c) { return c.what; }));

TEST_F(PcxFileTest, NameOf65CharactersIsStillRead) {
  // 61 + 4 = 65 characters, the longest name accepted; the refusal cases have the next length.
  const std::string name = std::string(61, 'N') + ".PCX";
  writeFile(name, planarPicture(0, 9));
  EXPECT_TRUE(drawPictureFile(files, video, name));
}

TEST_F(PcxFileTest, NamesAreMatchedWithoutRegardToCase) {
  // Written in small letters and opened in capitals, which a file system that tells them apart
  // would not match by itself.
  writeFile("lower.pcx", planarPicture(0, 9));
  EXPECT_TRUE(drawPictureFile(files, video, "LOWER.PCX"));
}

// The picture display in the program: the message screen and the error trap.
class ShowPictureTest : public ProgramTest {};

// A text of even length as printCentred puts it: from column (80 - length) / 2.
std::string centred(const std::string& text) {
  // The - 1 turns a starting column into a number of blanks: "File NOPE.PCX not found." has 24
  // characters, starts at column 28 and so follows 27 blanks.
  return std::string((80 - text.size()) / 2 - 1, ' ') + text;
}

TEST_F(ShowPictureTest, MissingFileShowsTheMessageOnRows10And11) {
  // Row 25 is filled beforehand and row 3 gets old text, so the test can tell that the message
  // screen clears the text area but keeps the bottom row.
  showMessage(program, "row 25 stays");
  const std::string row25 = row(25);
  screen.locate(3, 5);
  screen.print("old text");
  const int bells = screen.bells();
  for (const std::string name : {"NOPE.PCX", ""}) {
    showPicture(program, name);
    EXPECT_EQ(trimmedRow(10), centred("File " + name + " not found."));
    EXPECT_EQ(trimmedRow(11), centred("Press any key to continue."));
    EXPECT_EQ(trimmedRow(3), "");
    EXPECT_EQ(attributeAt(10, 40), makeAttribute(15, 0));
    EXPECT_EQ(attributeAt(1, 1), makeAttribute(15, 0));
    EXPECT_EQ(row(25), row25);
    EXPECT_EQ(video.mode(), 3);
  }
  // One bell for each of the two names.
  EXPECT_EQ(screen.bells(), bells + 2);
}

TEST_F(ShowPictureTest, UnencodedFileIsReportedAsNotFound) {
  PcxHeader h = layout(1, 4);
  h.encoding = 0;
  writeFile("RAW.PCX", withData(h));
  showPicture(program, "RAW.PCX");
  // The header reader reports every refusal as 0, so a file that exists but is not encoded gets
  // the same message as a missing one.
  EXPECT_NE(row(10).find("File RAW.PCX not found."), std::string::npos);
}

TEST_F(ShowPictureTest, PictureIsShownInItsMode) {
  writeFile("TALL.PCX", planarPicture(0, 350));
  showPicture(program, "TALL.PCX");
  EXPECT_EQ(video.mode(), 0x12);
  // This is the last pixel of row 351, which would not fit in the 350-row mode.
  EXPECT_EQ(video.colorNumber(639, 350), 1);
  writeFile("RAMP.PCX", linearPicture(640, 480));
  showPicture(program, "RAMP.PCX");
  EXPECT_EQ(video.mode(), 0x13);
  // The picture is larger than the 320 by 200 screen, so the bottom right corner must still be
  // filled.
  EXPECT_EQ(video.colorNumber(319, 199), 3);
}

TEST_F(ShowPictureTest, MissingModeGoesToTheErrorTrapAndLeavesNoFileOpen) {
  // Mode 0x12 is left out, and the 401 rows of "TALL.PCX" need it. The 350 rows of "WIDE.PCX" need
  // only 0x10.
  video.supportedModes = {3, 0x10, 0x13};
  writeFile("TALL.PCX", planarPicture(0, 400));
  writeFile("WIDE.PCX", planarPicture(0, 349));
  keys.add(" ");
  try {
    showPicture(program, "TALL.PCX");
    FAIL() << "no error trap";
  } catch (const ResumeAt& resume) {
    // The trap leaves showPicture by throwing ResumeAt, whose step says where the program goes on:
    // drawing the page again.
    EXPECT_EQ(resume.step, Step::drawPageAtColumnOne);
  }
  EXPECT_NE(row(10).find("You do not have necessary hardware to do this."), std::string::npos);
  EXPECT_EQ(video.mode(), 3);
  // A second picture in an available mode must still work after the trap.
  showPicture(program, "WIDE.PCX");
  EXPECT_EQ(video.mode(), 0x10);
  EXPECT_EQ(video.colorNumber(0, 349), 1);
}

TEST_F(ShowPictureTest, DisplayWithoutGraphicsIsTheAdapterWithoutTheMode) {
  // The list of supported modes is left as it is; this switch alone must lead to the same message.
  video.supportsGraphics = false;
  writeFile("WIDE.PCX", planarPicture(0, 349));
  keys.add(" ");
  EXPECT_THROW(showPicture(program, "WIDE.PCX"), ResumeAt);
  EXPECT_NE(row(10).find("You do not have necessary hardware to do this."), std::string::npos);
}

TEST_F(ShowPictureTest, ModeSwitchFailureClosesThePictureFile) {
  CountingFiles counting;
  video.supportedModes = {3};
  writeFile("WIDE.PCX", planarPicture(0, 349));
  // Called directly, drawPictureFile lets the DeviceError through; only showPicture turns it into
  // ResumeAt. The file is already open when the mode is set, so it has to be closed on the way
  // out.
  EXPECT_THROW(drawPictureFile(counting, video, "WIDE.PCX"), DeviceError);
  EXPECT_EQ(counting.openCount, 0);
}

}  // namespace
}  // namespace qv::test
