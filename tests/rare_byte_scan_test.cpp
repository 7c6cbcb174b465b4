// The search's scan, 64 bytes at a time in every kernel this processor runs, against its
// definition one byte at a time.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/text/rare_byte_scan.h"

namespace qv::test {
namespace {

using text::RareByte;
using text::RareStop;
using text::VectorKernel;

TEST(RareByteScanTest, ALetterIsFoundInBothCasesAndOtherBytesAsTheyAre) {
  struct Case {
    char rare;
    const char* bytes;
    std::size_t at;
  };
  const Case cases[] = {{'Z', "abcZ", 3},
                        {'z', "abcZ", 3},
                        {'Z', "abcz", 3},
                        {'Q', "QZq", 0},
                        {'@', "`@", 1},
                        {'[', "{[", 1},
                        {'1', "!1", 1},
                        {'A',
                         "\x81"
                         "a",
                         1}};
  for (const Case& c : cases) {
    const std::string data = std::string(c.bytes) + '\0';
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    EXPECT_EQ(
        text::scanRarePlain(RareByte(static_cast<std::uint8_t>(c.rare)), bytes, 0, data.size() - 1)
            .at,
        c.at)
        << c.rare << " in " << c.bytes;
  }
}

// Random bytes rich in CRs, LFs, the rare letter in both cases and its neighbours in the
// code (the letter's 20h bit is what folds it), scanned from and to random places: every kernel
// stops where the definition stops, with the same count of CR LF pairs, a pair whose LF lies
// just past the end included.
// The program asks the processor itself, once, when a kernel is first chosen; its answer is the
// compiler's (which the program does not use: its library asks at the start of every run).
TEST(RareByteScanTest, TheProcessorsAnswerIsTheCompilers) {
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(text::processorRuns(text::VectorKernel::sse2), bool(__builtin_cpu_supports("sse2")));
  EXPECT_EQ(text::processorRuns(text::VectorKernel::avx2),
            __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"));
  EXPECT_EQ(text::processorRuns(text::VectorKernel::avx512),
            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                __builtin_cpu_supports("popcnt"));
#endif
}

TEST(RareByteScanTest, EveryKernelAgreesWithTheDefinition) {
  std::mt19937 random(11);
  static const char alphabet[] = {'\r', '\n', '\r', '\n', 'a',    'e',  ' ',    'Z',
                                  'z',  'Y',  '{',  ':',  '\x1A', '\0', '\xDA', '\xFA'};
  for (int round = 0; round < 600; ++round) {
    std::string data;
    const auto length = 1 + random() % 700;
    const bool sparse = round % 3 == 0;  // the rare byte seldom or never there
    for (std::uint32_t i = 0; i < length; ++i) {
      char c = alphabet[random() % sizeof alphabet];
      if (sparse && (c == 'Z' || c == 'z')) c = 'e';
      data += c;
    }
    if (sparse && random() % 2) data[random() % data.size()] = random() % 2 ? 'z' : 'Z';
    const std::size_t end = random() % (data.size() + 1);
    const std::size_t from = random() % (end + 1);
    data += "\n";  // data[end] is read: an LF there makes a pair of a CR before it
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const RareByte rare(random() % 2 ? 'Z' : 'z');
    const RareStop expected = text::scanRarePlain(rare, bytes, from, end);
    for (const auto kernel : {VectorKernel::sse2, VectorKernel::avx2, VectorKernel::avx512}) {
      if (!text::processorRuns(kernel)) continue;
      const RareStop got = text::scanRareWith(kernel, rare, bytes, from, end);
      ASSERT_EQ(got.at, expected.at) << "round " << round << ", kernel " << int(kernel);
      ASSERT_EQ(got.pairs, expected.pairs) << "round " << round << ", kernel " << int(kernel);
    }
    const RareStop widest = text::scanRare(rare, bytes, from, end);
    EXPECT_EQ(widest.at, expected.at);
    EXPECT_EQ(widest.pairs, expected.pairs);
  }
}

}  // namespace
}  // namespace qv::test
