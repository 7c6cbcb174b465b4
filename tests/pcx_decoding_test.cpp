#include <gtest/gtest.h>

#include "pictures/picture_drawing.h"
#include "platform/video_adapter.h"
#include "tests/pcx_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class PcxDecodingTest : public ::testing::Test {
 protected:
  // Writes the picture and draws it as the program does; fails the test when it is refused.
  void draw(const PcxHeader& header, const std::string& data, const std::string& tail = "") {
    writeFile("PIC.PCX", pcxHeaderBytes(header) + data + tail);
    ASSERT_TRUE(drawPictureFile(files, video, "PIC.PCX"));
    EXPECT_EQ(files.openCount, 0) << "the picture file is left open";
  }

  TempDir dir;
  CountingFiles files;
  VideoAdapter video;
};

PcxHeader planarHeader(int width, int rows, int planes, int bytesPerLine) {
  PcxHeader h;
  h.planes = static_cast<std::uint8_t>(planes);
  h.xMax = static_cast<std::int16_t>(width - 1);
  h.yMax = static_cast<std::int16_t>(rows - 1);
  h.bytesPerLine = static_cast<std::uint16_t>(bytesPerLine);
  return h;
}

// The pixels [from, to) of linear memory all hold `value`.
::testing::AssertionResult linearRange(const VideoAdapter& v, int from, int to, int value) {
  for (int i = from; i < to; ++i)
    if (v.linearByte(static_cast<std::size_t>(i)) != value)
      return ::testing::AssertionFailure()
             << "byte " << i << " is " << int{v.linearByte(static_cast<std::size_t>(i))} << ", not "
             << value;
  return ::testing::AssertionSuccess();
}

struct RunCase {
  const char* what;
  std::string data;
  std::vector<std::pair<int, int>> ranges;  // successive lengths and values from pixel 0
};

class RunCodeTest : public PcxDecodingTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunCodeTest, DecodesIntoLinearMemory) {
  const RunCase& c = GetParam();
  // Two rows of 320: the data ends well before, so the rest stays colour 0.
  draw(linearHeader(320, 2, 320), c.data, rampPalette());
  int at = 0;
  for (auto [length, value] : c.ranges) {
    EXPECT_TRUE(linearRange(video, at, at + length, value)) << c.what;
    at += length;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunCodeTest,
    ::testing::Values(
        RunCase{"FFh 00h gives 63 zero bytes",
                bytes({0xC5, 9, 0xFF, 0x00, 7}),
                {{5, 9}, {63, 0}, {1, 7}, {1, 0}}},
        RunCase{"FFh 05h gives 63 copies", bytes({0xFF, 5, 7}), {{63, 5}, {1, 7}, {1, 0}}},
        RunCase{"C0h is a data byte, not an empty run",
                bytes({0xC0, 0xC1, 0xC0, 0xC2, 3}),
                {{2, 0xC0}, {2, 3}, {1, 0}}},
        RunCase{"C1h is a run of one", bytes({0xC1, 0xC1, 4}), {{1, 0xC1}, {1, 4}, {1, 0}}}),
    namedBy([](const RunCase& c) { return c.what; }));

// Bytes around the end of the first 513-byte block: a count as its 511th, 512th or 513th byte
// (the 513th is the look-ahead byte, which is taken again as the next block's first).
class BlockEdgeTest : public PcxDecodingTest, public ::testing::WithParamInterface<int> {};

TEST_P(BlockEdgeTest, RunAcrossTheBlockEdgeKeepsEveryByte) {
  const int literals = GetParam();
  std::string data(static_cast<std::size_t>(literals), '\x11');
  data += bytes({0xC2, 0x22, 0x33, 0xC3, 0x44});
  data += runs(1280 - literals - 6, 0x55);
  draw(linearHeader(320, 4, 320), data, rampPalette());
  EXPECT_TRUE(linearRange(video, 0, literals, 0x11));
  EXPECT_TRUE(linearRange(video, literals, literals + 2, 0x22));
  EXPECT_TRUE(linearRange(video, literals + 2, literals + 3, 0x33));
  EXPECT_TRUE(linearRange(video, literals + 3, literals + 6, 0x44));
  EXPECT_TRUE(linearRange(video, literals + 6, 1280, 0x55));
  EXPECT_TRUE(linearRange(video, 1280, 1600, 0));
}

INSTANTIATE_TEST_SUITE_P(Positions, BlockEdgeTest, ::testing::Values(509, 510, 511, 512, 1023),
                         namedBy([](int literals) {
                           return std::to_string(literals) + " literals";
                         }));

// Encoded data that meets the end of a 512-byte block in each way the look-ahead byte allows,
// one block after the other. Positions count from the first byte after the header.
//   block 1 (0 to 512):     a count as its 512th byte, its value the look-ahead byte at 512
//   block 2 (513 to 1025):  a count as the look-ahead byte, its value the first byte read next
//   block 3 (1025 to 1537): a single data byte as the look-ahead byte
//   block 4 (1537 to 2049): a count as the 512th byte again, after a block that began with
//                           the look-ahead byte; its value (a single data byte's value) stays
//                           behind at 512 when block 5 is read, and must not be taken again
//   block 5 (2050 to 2562): a count as the look-ahead byte again
//   block 6 (2562 on):      single data bytes up to 3000, where the data ends
std::string blockEdgeData() {
  std::string data;
  const auto literalsUpTo = [&](std::size_t end) {  // single data bytes, none of them 0
    while (data.size() < end)
      data += static_cast<char>(1 + data.size() * 37 % 0xBF);
  };
  literalsUpTo(511);
  data += bytes({0xC3, 0xE1});
  literalsUpTo(1025);
  data += bytes({0xC4, 0xD2});
  literalsUpTo(2048);
  data += bytes({0xC5, 0x3C});
  literalsUpTo(2562);
  data += bytes({0xC6, 0xC4});
  literalsUpTo(3000);
  return data;
}

// The pixels the data gives, decoded byte after byte without blocks; a count whose value is
// missing at the end gives nothing.
std::string decodedPixels(const std::string& data) {
  std::string pixels;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(data[i]);
    if (lead <= 0xC0) {
      pixels += static_cast<char>(lead);
    } else if (i + 1 < data.size()) {
      pixels.append(static_cast<std::size_t>(lead - 0xC0), data[++i]);
    }
  }
  return pixels;
}

struct BlockEdgeCase {
  const char* name;
  std::size_t dataLength;  // the data is cut here: the file ends
};

class BlockEdgesTest : public PcxDecodingTest,
                       public ::testing::WithParamInterface<BlockEdgeCase> {};

TEST_P(BlockEdgesTest, EveryByteIsDrawnOnceInFileOrder) {
  const std::string data = blockEdgeData().substr(0, GetParam().dataLength);
  // The file has no palette of its own: its last 768 bytes serve as one.
  draw(linearHeader(320, 200, 320), data);
  ASSERT_EQ(video.mode(), 0x13);
  const std::string pixels = decodedPixels(data);
  for (std::size_t i = 0; i < 320 * 200; ++i)
    ASSERT_EQ(video.linearByte(i), i < pixels.size() ? static_cast<std::uint8_t>(pixels[i]) : 0)
        << "pixel " << i << " of " << pixels.size();
}

INSTANTIATE_TEST_SUITE_P(
    Edges, BlockEdgesTest,
    ::testing::Values(BlockEdgeCase{"EndingInsideTheLastBlock", 3000},
                      BlockEdgeCase{"EndingWithACountAsTheLookAheadByte", 2563},
                      BlockEdgeCase{"EndingAtTheEndOfAFullBlock", 2562},
                      BlockEdgeCase{"EndingWithTheValueOfACountAsTheLookAheadByte", 2050}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PcxDecodingTest, PartialLastByteOfAPlaneLineGoesThroughTheBitMask) {
  // 100 pixels, 4 planes, 14 bytes per line, one run of FFh over all four plane lines.
  draw(planarHeader(100, 1, 4, 14), runs(56, 0xFF));
  for (int plane = 0; plane < 4; ++plane) {
    for (std::size_t b = 0; b < 12; ++b)
      EXPECT_EQ(video.planeByte(plane, b), 0xFF) << "plane " << plane << " byte " << b;
    EXPECT_EQ(video.planeByte(plane, 12), 0xF0) << "plane " << plane;
    EXPECT_EQ(video.planeByte(plane, 13), 0x00) << "plane " << plane;
  }
  EXPECT_EQ(video.colorNumber(99, 0), 15);
  EXPECT_EQ(video.colorNumber(100, 0), 0);
}

TEST_F(PcxDecodingTest, RunFromPlane3GoesOnIntoPlane0OfTheNextScanLine) {
  // 16 pixels, 4 planes of 2 bytes: planes 0-2 of row 0 literal, plane 3 starts with 02h,
  // then a run of three 80h: plane 3 byte 1 of row 0 and plane 0 bytes 0-1 of row 1.
  std::string data = bytes({1, 1, 1, 1, 1, 1, 0x02, 0xC3, 0x80});
  data += runs(6, 0x04);
  draw(planarHeader(16, 2, 4, 2), data);
  EXPECT_EQ(video.planeByte(3, 0), 0x02);
  EXPECT_EQ(video.planeByte(3, 1), 0x80);
  EXPECT_EQ(video.planeByte(0, 80), 0x80);
  EXPECT_EQ(video.planeByte(0, 81), 0x80);
  EXPECT_EQ(video.planeByte(1, 80), 0x04);
  EXPECT_EQ(video.planeByte(3, 81), 0x04);
}

struct RowsCase {
  std::int16_t yMin;
  std::int16_t yMax;
};

class ScreenRowsTest : public PcxDecodingTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(ScreenRowsTest, ScanLinesGoToScreenRowsFromTheTopWhateverYmin) {
  PcxHeader h = planarHeader(640, 1, 1, 80);
  h.yMin = GetParam().yMin;
  h.yMax = GetParam().yMax;
  // Row n holds the byte n & 7F in every byte.
  std::string data;
  for (int row = 0; row < 480; ++row)
    data += runs(80, row & 0x7F);
  draw(h, data);
  ASSERT_EQ(video.mode(), 0x12);
  for (int row : {0, 1, 239, 478, 479})
    EXPECT_EQ(video.planeByte(0, static_cast<std::size_t>(row * 80 + 79)), row & 0x7F)
        << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreenRowsTest,
                         ::testing::Values(RowsCase{0, 479}, RowsCase{10, 489},
                                           RowsCase{-100, 379}),
                         namedBy([](const RowsCase& c) {
                           return "Ymin " + std::to_string(c.yMin) + " Ymax " +
                                  std::to_string(c.yMax);
                         }));

TEST_F(PcxDecodingTest, PictureLargerThanTheScreenIsCutAtItsEdges) {
  // 800 x 500 in one plane: bytes 0-79 of each line are FFh, bytes 80-99 AAh.
  std::string data;
  for (int row = 0; row < 500; ++row)
    data += runs(80, 0xFF) + runs(20, 0xAA);
  draw(planarHeader(800, 500, 1, 100), data);
  ASSERT_EQ(video.mode(), 0x12);
  for (std::size_t offset = 0; offset < VideoAdapter::memorySize; ++offset)
    ASSERT_EQ(video.planeByte(0, offset), offset < 480 * 80 ? 0xFF : 0x00) << offset;
}

TEST_F(PcxDecodingTest, LinearPictureLargerThanTheScreenIsCutAtItsEdges) {
  // 640 x 480 with 256 colours: the left half of each line is 1, the right half 2.
  std::string data;
  for (int row = 0; row < 480; ++row)
    data += runs(320, 1) + runs(320, 2);
  draw(linearHeader(640, 480, 640), data, rampPalette());
  ASSERT_EQ(video.mode(), 0x13);
  EXPECT_TRUE(linearRange(video, 0, 64000, 1));
  EXPECT_TRUE(linearRange(video, 64000, static_cast<int>(VideoAdapter::memorySize), 0));
}

TEST_F(PcxDecodingTest, LinearPictureShowsItsPaddingByte) {
  // 319 pixels wide, 320 bytes per line: the padding byte 9 is the rightmost pixel.
  std::string data;
  for (int row = 0; row < 3; ++row)
    data += runs(319, 5) + bytes({9});
  draw(linearHeader(319, 3, 320), data, rampPalette());
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(video.colorNumber(0, row), 5);
    EXPECT_EQ(video.colorNumber(318, row), 5);
    EXPECT_EQ(video.colorNumber(319, row), 9) << "row " << row;
  }
  EXPECT_EQ(video.colorNumber(0, 3), 0);
}

TEST_F(PcxDecodingTest, PlanarPaddingIsNotDrawn) {
  // 8 pixels with 3 bytes per line: bytes 2 and 3 are padding.
  draw(planarHeader(8, 2, 1, 3), runs(6, 0xFF));
  EXPECT_EQ(video.planeByte(0, 0), 0xFF);
  EXPECT_EQ(video.planeByte(0, 1), 0x00);
  EXPECT_EQ(video.planeByte(0, 80), 0xFF);
  EXPECT_EQ(video.planeByte(0, 81), 0x00);
}

TEST_F(PcxDecodingTest, RunPastTheLastScanLineIsDropped) {
  // One row of 320; the last run carries 5 bytes past it, and more data follows.
  std::string data = runs(315, 7) + bytes({0xCA, 8}) + runs(100, 9);
  draw(linearHeader(320, 1, 320), data, rampPalette());
  EXPECT_TRUE(linearRange(video, 0, 315, 7));
  EXPECT_TRUE(linearRange(video, 315, 320, 8));
  EXPECT_TRUE(linearRange(video, 320, 1000, 0));
}

TEST_F(PcxDecodingTest, FileEndingEarlyEndsThePictureThere) {
  // Rows 0 and 1 are in the file, then it ends, also between a count and its value.
  for (const std::string& tail : {std::string(), bytes({0xC5})}) {
    std::string data;
    for (int row = 0; row < 2; ++row)
      data += runs(80, 0x3C);
    draw(planarHeader(640, 350, 1, 80), data + tail);
    EXPECT_EQ(video.planeByte(0, 159), 0x3C);
    EXPECT_EQ(video.planeByte(0, 160), 0x00);
    EXPECT_EQ(video.mapMask(), 0x0F);
  }
}

TEST_F(PcxDecodingTest, WriteRegistersAreStandardAfterAFailedRead) {
  // The header is read 1, the first block 2; the second block's read fails.
  std::string data;
  for (int row = 0; row < 350; ++row)
    data += bytes({0x81, 0x42, 0x81}) + runs(77, 0x42);
  files.failingRead = 3;
  draw(planarHeader(640, 350, 4, 80), data);
  EXPECT_EQ(files.reads, 3);
  EXPECT_EQ(video.mapMask(), 0x0F);
  EXPECT_EQ(video.graphicsRegister(VideoAdapter::bitMask), 0xFF);
  EXPECT_EQ(video.graphicsRegister(VideoAdapter::enableSetReset), 0);
  EXPECT_EQ(video.graphicsRegister(VideoAdapter::dataRotate), 0);
  EXPECT_EQ(video.planeByte(0, 0), 0x81) << "what was drawn stays";
  EXPECT_EQ(video.planeByte(0, 80 * 100), 0x00) << "nothing after the failed read";
}

TEST_F(PcxDecodingTest, EmptyOrUpsideDownPictureDrawsNothing) {
  for (int yMax : {-1, -300}) {
    PcxHeader h = planarHeader(640, 1, 1, 80);
    h.yMax = static_cast<std::int16_t>(yMax);
    draw(h, runs(800, 0xFF));
    EXPECT_EQ(video.planeByte(0, 0), 0x00) << yMax;
  }
}

}  // namespace
}  // namespace qv::test
