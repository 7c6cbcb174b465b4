#include "document/line_cutter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qv::test {
namespace {

// The lines of data[from, to) cut at CR LF; `to` must be a line start.
std::vector<std::string_view> linesBetween(const std::string& data, std::size_t from,
                                           std::size_t to) {
  std::vector<std::string_view> lines;
  while (from < to) {
    const std::size_t at = data.find("\r\n", from);
    lines.push_back(std::string_view(data).substr(from, at - from));
    from = at + 2;
  }
  return lines;
}

bool followsRules(std::string_view line, bool controls) {
  if (line.size() > 79 || line.find('\t') != std::string_view::npos) return false;
  if (!controls) return true;
  for (const char c : line)
    if (static_cast<unsigned char>(c) < 32 && c != '\f') return false;
  return true;
}

// The counting 64 bytes at a time, against cutting the same bytes line by line: it stops at
// a line start, counts exactly the lines it passed, passes only lines that follow the rules
// and none at or after the wanted one, and on clean text it runs to near the end.
TEST(LineCutterTest, CountingAtOnceAgreesWithCuttingLineByLine) {
  std::mt19937 random(3);
  static const char faults[] = {'\r', '\n', '\t', '\0', '\x1A', '\x01'};
  for (int round = 0; round < 400; ++round) {
    // Lines of 0 to 84 characters with form feeds; in every other round a few bytes that
    // break a rule (a CR or LF alone, TAB, NUL, 1Ah, another control byte) here and there.
    const bool clean = round % 2 == 0;
    std::string data;
    while (data.size() < 3000) {
      const auto length = random() % (clean ? 80 : 85);
      for (std::uint32_t i = 0; i < length; ++i)
        data += random() % 40 == 0 ? '\f' : static_cast<char>('a' + random() % 26);
      if (!clean && random() % 8 == 0)
        data.insert(data.size() - random() % (length + 1), 1, faults[random() % sizeof faults]);
      data += "\r\n";
    }
    const std::size_t start = random() % 2 ? 0 : data.find("\r\n") + 2;
    data.append(64, 'e');  // room to read past the end
    const std::size_t end = data.size() - 64;
    for (const bool controls : {false, true}) {
      const std::int64_t before = static_cast<std::int64_t>(random() % 1000);
      const std::int64_t wanted = random() % 3 ? 1'000'000 : before + 1 + random() % 40;
      std::int64_t lines = before;
      std::size_t stoppedAt = 0;
      const std::size_t stop =
          controls ? cutting::countLines<true>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                               start, end, lines, wanted, stoppedAt)
                   : cutting::countLines<false>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                                start, end, lines, wanted, stoppedAt);
      ASSERT_GE(stop, start);
      ASSERT_LE(stop, end);
      ASSERT_TRUE(stop == start || data.compare(stop - 2, 2, "\r\n") == 0) << "round " << round;
      const auto passed = linesBetween(data, start, stop);
      ASSERT_EQ(lines - before, static_cast<std::int64_t>(passed.size())) << "round " << round;
      ASSERT_LT(lines, wanted);
      for (const auto line : passed)
        ASSERT_TRUE(followsRules(line, controls)) << "round " << round;
      if (clean && wanted == 1'000'000) {
        EXPECT_GE(stop + 65 + 80, end) << "round " << round;
      }
      if (wanted < 1'000'000 && stop + 65 + 80 < end && clean) {
        EXPECT_EQ(lines, wanted - 1) << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace qv::test
