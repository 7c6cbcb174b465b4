/*
 * Compares the fast byte scans with plain loops over random data, and the eight-byte word helpers
 * and findByte with results known beforehand. The generators have fixed seeds, so a failure comes
 * back with the same bytes.
 */
#include "platform/text/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qv {
namespace {

std::int64_t countByOne(const std::uint8_t* data, std::size_t length, std::uint8_t value) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < length; ++i)
    count += data[i] == value;
  return count;
}

// Every offset and length near the 16-byte steps, and runs long enough to overflow a byte
// counter that were not summed in time.
TEST(ByteScanTest, CountByteAgreesWithCountingOneByOne) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> data(3 * 255 * 16 + 64);
  for (auto& b : data)
    b = static_cast<std::uint8_t>(random() % 4 == 0 ? '\r' : random() % 256);
  // The furthest read stays inside the buffer: start 16 plus length 12304 - 17 ends at 12303.
  for (std::size_t from = 0; from < 17; ++from)
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 255u * 16u, 255u * 16u + 17u,
                               static_cast<unsigned>(data.size() - 17)})
      EXPECT_EQ(countByte(data.data() + from, length, '\r'),
                countByOne(data.data() + from, length, '\r'))
          << from << " " << length;
  // Here every byte matches, so a one-byte counter per place in a 16-byte step would wrap at the
  // 256th step, after 4080 bytes. The random data matches only about one byte in four, roughly 194
  // per place, too few for that.
  const std::vector<std::uint8_t> same(3 * 255 * 16 + 5, 0xFF);
  EXPECT_EQ(countByte(same.data(), same.size(), 0xFF), static_cast<std::int64_t>(same.size()));
}

// A byte above 127 or the stop byte at every place around the 64- and 8-byte steps, at every
// start, among ASCII text that holds the bytes next to them (7Fh, 1Bh, 19h).
TEST(ByteScanTest, AsciiPrefixEndsAtTheFirstHighOrStopByte) {
  const auto byOne = [](const std::vector<std::uint8_t>& d, std::size_t from, std::size_t length) {
    std::size_t i = 0;
    while (i < length && d[from + i] < 0x80 && d[from + i] != 0x1A)
      ++i;
    return i;
  };
  std::mt19937 random(5);
  std::vector<std::uint8_t> data(200);
  for (const std::uint8_t odd :
       {std::uint8_t{0x80}, std::uint8_t{0xFF}, std::uint8_t{0xC3}, std::uint8_t{0x1A}}) {
    for (std::size_t place = 0; place <= 140; ++place) {
      // Refilled for each place, so that the odd byte of the last round is gone. The % 8 leaves
      // out the literal's closing zero.
      for (auto& b : data)
        b = static_cast<std::uint8_t>("ab \x7f\x1b\x19\r\n"[random() % 8]);
      if (place < data.size()) data[place] = odd;
      // An odd byte outside the range must not count: with place 70 and start 8, length 65 gives
      // 62, but length 7 gives 7.
      for (std::size_t from = 0; from < 9; ++from)
        for (const std::size_t length :
             {std::size_t{0}, std::size_t{7}, std::size_t{63}, std::size_t{64}, std::size_t{65},
              std::size_t{130}, data.size() - from})
          EXPECT_EQ(asciiPrefixWithout(data.data() + from, length, 0x1A), byOne(data, from, length))
              << int{odd} << " " << place << " " << from << " " << length;
    }
  }
}

TEST(ByteScanTest, ZeroBytesMarksExactlyTheZeroBytes) {
  std::mt19937 random(11);
  for (int n = 0; n < 2000; ++n) {
    std::uint8_t bytes[8];
    for (auto& b : bytes)
      b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random() % 256);
    // Zeros are frequent so that they get many neighbours: a shortcut that lets a subtraction
    // borrow across bytes would also mark a 01h just above a zero.
    const std::uint64_t marks = zeroBytes(load8(bytes));
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ((marks >> (8 * i)) & 0xFF, bytes[i] == 0 ? 0x80u : 0u) << n << " " << i;
  }
}

TEST(ByteScanTest, SumOfBytesAddsTheEightCounters) {
  EXPECT_EQ(sumOfBytes(0), 0u);
  // The sum, 2040, does not fit in one byte.
  EXPECT_EQ(sumOfBytes(0xFFFFFFFFFFFFFFFFULL), 8u * 255u);
  EXPECT_EQ(sumOfBytes(0x0102030405060708ULL), 36u);
}

TEST(ByteScanTest, FindByteGivesTheFirstOrTheEnd) {
  const std::uint8_t data[] = {'a', '\r', 'b', '\r', 'c'};
  EXPECT_EQ(findByte(data, 0, 5, '\r'), 1u);
  // The result is an index into data, not a distance from the start: 3, not 1.
  EXPECT_EQ(findByte(data, 2, 5, '\r'), 3u);
  EXPECT_EQ(findByte(data, 4, 5, '\r'), 5u);
  EXPECT_EQ(findByte(data, 0, 1, '\r'), 1u);
  EXPECT_EQ(findByte(data, 5, 5, '\r'), 5u);
}

}  // namespace
}  // namespace qv
