// The CR LF pair: isCrLfAt is the definition, the counting and the searches its fast forms.
#include "platform/text/crlf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qv {
namespace {

TEST(CrLf, CountCrLfCountsLineEndsAndLoneCrs) {
  // CR, LF and other bytes at random, long enough for the counters to wrap; the byte after the
  // counted range decides about a CR at its end.
  std::mt19937 random(5);
  std::vector<std::uint8_t> data(70000);
  for (auto& b : data) {
    const auto pick = random() % 8;
    b = pick < 3 ? '\r' : pick < 6 ? '\n' : static_cast<std::uint8_t>('a' + pick);
  }
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 255u * 16u + 3u, 69999u}) {
    std::int64_t crs = 0;
    std::int64_t pairs = 0;
    for (std::size_t i = 0; i < length; ++i) {
      crs += data[i] == '\r';
      pairs += data[i] == '\r' && data[i + 1] == '\n';
    }
    const CrLfCount counted = countCrLf(data.data(), length);
    EXPECT_EQ(counted.crs, crs) << length;
    EXPECT_EQ(counted.pairs, pairs) << length;
  }
}

// Both searches, from every start near the 16-byte steps to every end, against a walk over
// the definition. The byte at `to` decides about a CR just before it.
TEST(CrLf, TheFirstAndTheLastPairAreThoseOfTheDefinition) {
  std::mt19937 random(9);
  std::vector<std::uint8_t> data(300);
  for (int round = 0; round < 40; ++round) {
    for (auto& b : data) {
      const auto pick = random() % 16;
      b = pick < 2 ? '\r' : pick < 4 ? '\n' : static_cast<std::uint8_t>('a' + pick);
    }
    for (std::size_t from = 0; from < 40; from += 3) {
      for (std::size_t to = from; to < data.size() - 1; to += 7) {
        std::size_t first = to;
        std::size_t last = to;
        for (std::size_t i = from; i < to; ++i) {
          if (!isCrLfAt(data.data(), i)) continue;
          if (first == to) first = i;
          last = i;
        }
        ASSERT_EQ(findCrLf(data.data(), from, to), first) << from << " " << to;
        ASSERT_EQ(findLastCrLf(data.data(), from, to), last) << from << " " << to;
      }
    }
  }
}

TEST(CrLf, APairIsACrFollowedByAnLf) {
  const std::uint8_t bytes[] = {'\r', '\n', '\n', '\r', '\r', 'x', '\r', '\n'};
  const bool pairs[] = {true, false, false, false, false, false, true};
  for (std::size_t i = 0; i < 7; ++i)
    EXPECT_EQ(isCrLfAt(bytes, i), pairs[i]) << i;
}

}  // namespace
}  // namespace qv
