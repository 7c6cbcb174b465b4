// The line rules, and the wide kernels that count by them checked against their definition.
#include "platform/text/line_rules.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "document/line_counting.h"
#include "document/line_cutter.h"

namespace qv {
namespace {

TEST(LineRules, TheControlCharactersAreTheBytesBelow32ButTheFormFeed) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(isControlCharacter(b), byte < 32 && byte != 12) << byte;
    EXPECT_EQ(shownCharacter(static_cast<char>(b)), byte == 12 ? ' ' : static_cast<char>(b));
    // NUL shows as a blank although it is a control character that breaks the rules, so the two
    // properties are checked apart.
    EXPECT_EQ(showsAsBlank(static_cast<char>(b)), byte == ' ' || byte == 12 || byte == 0) << byte;
  }
}

TEST(LineRules, WhichLinesBreakTheRules) {
  struct Case {
    std::string line;
    bool breaks;
  };
  // 79 characters pass and 80 break the rules. The NUL case gives its length of 6, since a string
  // built from the bare literal would stop before the NUL. Bytes from 7Fh up pass.
  const Case cases[] = {
      {"", false},
      {std::string(79, 'x'), false},
      {std::string(80, 'x'), true},
      {"a\fpage break", false},
      {"a\ttab", true},
      {"a lone\rCR", true},
      {"a lone\nLF", true},
      {std::string("a NUL\0", 6), true},
      {"\x1A", true},
      {"\x7F and \xFF and \xC3\xA9", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(breaksLineRules(c.line), c.breaks) << c.line;
}

// Bytes with every value, control characters, CR LF pairs and TABs at random.
std::vector<std::uint8_t> randomText(std::mt19937& random, std::size_t size) {
  std::vector<std::uint8_t> data(size);
  for (auto& b : data) {
    // One byte in eight is a deliberate CR, one a deliberate LF and one lies in 0 to 32, so pairs
    // and control characters turn up far more often than in uniform bytes.
    const auto pick = random() % 8;
    b = pick == 0   ? '\r'
        : pick == 1 ? '\n'
        : pick == 2 ? static_cast<std::uint8_t>(random() % 33)
                    : static_cast<std::uint8_t>(random());
  }
  return data;
}

TEST(LineRules, CountingTheControlCharactersCountsByTheDefinition) {
  std::mt19937 random(3);
  // 5000 bytes cover the farthest range read below, 63 + 4000 = 4063.
  const std::vector<std::uint8_t> data = randomText(random, 5000);
  // The starts shift the data's alignment, and sizes 64 and 65 end exactly on a 64-byte chunk and
  // one byte past it.
  for (std::size_t from : {0u, 1u, 63u})
    for (std::size_t size : {0u, 1u, 64u, 65u, 300u, 4000u}) {
      std::int64_t expected = 0;
      for (std::size_t i = from; i < from + size; ++i)
        expected += isControlCharacter(data[i]);
      EXPECT_EQ(countControlCharacters(data.data() + from, size), expected) << from << " " << size;
      // The cutter's control count, as it finds the CRs.
      std::int64_t counted = 0;
      cutting::forEachCr<true>(data.data() + from, size, &counted,
                               [](std::size_t) { return true; });
      EXPECT_EQ(counted, expected) << from << " " << size;
    }
}

// Each kernel that runs here gives, for 64 bytes, the pairs, TABs, control characters and
// bytes above 7Fh that the definition gives, every byte value in every lane included.
TEST(LineRules, EveryCountingKernelMarksTheBytesOfTheDefinition) {
  std::mt19937 random(13);
  std::vector<std::vector<std::uint8_t>> chunks;
  for (int value = 0; value < 256; value += 64) {
    // The masks cover 64 bytes; the 65th gives a CR in the last lane a following byte.
    std::vector<std::uint8_t> chunk(65);
    // The four ramps hold each value once in their 64 lanes; in the last, 192 + 64 wraps to 0. CR
    // LF pairs come only from the random chunks.
    for (int i = 0; i < 65; ++i)
      chunk[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value + i);
    chunks.push_back(chunk);
  }
  for (int round = 0; round < 200; ++round)
    chunks.push_back(randomText(random, 65));
  int kernels = 0;
  for (const auto kernel : {cutting::CountingKernel::sse2, cutting::CountingKernel::avx2,
                            cutting::CountingKernel::avx512}) {
    // Running a kernel the processor lacks would stop the test with an illegal instruction.
    if (!cutting::kernelRuns(kernel)) continue;
    ++kernels;
    for (const auto& chunk : chunks) {
      const cutting::ChunkMasks expected = cutting::chunkMasksOneByOne(chunk.data());
      const cutting::ChunkMasks got = cutting::chunkMasksWith(kernel, chunk.data());
      ASSERT_EQ(got.pairs, expected.pairs) << static_cast<int>(kernel);
      ASSERT_EQ(got.tabs, expected.tabs) << static_cast<int>(kernel);
      ASSERT_EQ(got.controls, expected.controls) << static_cast<int>(kernel);
      ASSERT_EQ(got.high, expected.high) << static_cast<int>(kernel);
    }
  }
  // With no kernel run nothing was compared, so the test reports a skip instead of a pass.
  if (kernels == 0) GTEST_SKIP() << "no counting kernel runs on this processor";
}

}  // namespace
}  // namespace qv
