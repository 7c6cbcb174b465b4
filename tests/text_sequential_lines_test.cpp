// The sequential line rule: its definition (nextSequentialLine) and its forms for a stream of
// reads and for a whole file.
#include "platform/text/sequential_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

std::vector<std::string> linesOneByOne(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; auto line = nextSequentialLine(bytes, at);)
    lines.push_back(*line);
  return lines;
}

// The lines as the file services read them: the bytes come in reads of `size`, and a line
// is put together from the parts each read holds, as DiskFiles::readLine does.
std::vector<std::string> linesInReadsOf(const std::string& bytes, std::size_t size) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  bool ended = false;
  while (!ended && !textEndsAt(bytes, at)) {
    std::string line;
    for (;;) {
      if (at == bytes.size()) break;
      const std::string_view read = std::string_view(bytes).substr(at, size);
      const LinePart part = sequentialLinePart(read);
      appendLineBytes(line, read.substr(0, part.length));
      at += part.length;
      if (part.end == LinePartEnd::endMark) {
        ended = true;
        break;
      }
      if (part.end == LinePartEnd::carriageReturn) {
        ++at;
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        break;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// The lines as SequentialLineReader gives them, from reads of random sizes into a buffer of
// `bufferSize` bytes.
std::vector<std::string> linesThroughReader(const std::string& bytes, std::size_t bufferSize,
                                            std::mt19937& random) {
  std::size_t at = 0;
  SequentialLineReader reader(
      [&](std::span<std::uint8_t> into) {
        const std::size_t n =
            std::min({into.size(), bytes.size() - at, std::size_t{1} + random() % 9});
        std::memcpy(into.data(), bytes.data() + at, n);
        at += n;
        return n;
      },
      bufferSize);
  std::vector<std::string> lines;
  while (const auto line = reader.next())
    lines.emplace_back(*line);
  return lines;
}

// What copyLines and skipLines give, through the same reads: each time a random choice of a
// line by next(), a run copied (a line copied is the line followed by CR LF) or lines skipped
// (an empty string for each).
std::vector<std::string> linesInRuns(const std::string& bytes, std::size_t bufferSize,
                                     std::mt19937& random, std::size_t longest,
                                     std::string_view stops) {
  std::size_t at = 0;
  SequentialLineReader reader(
      [&](std::span<std::uint8_t> into) {
        const std::size_t n =
            std::min({into.size(), bytes.size() - at, std::size_t{1} + random() % 40});
        std::memcpy(into.data(), bytes.data() + at, n);
        at += n;
        return n;
      },
      bufferSize);
  std::vector<std::string> lines;
  for (;;) {
    const auto how = random() % 3;
    const std::int64_t count = 1 + random() % 6;
    if (how == 0) {
      std::string copied;
      const std::int64_t n = reader.copyLines(count, copied, longest, stops);
      EXPECT_LE(n, count);
      if (n > 0) {
        lines.push_back(copied);  // n lines in one piece: split below
        lines.back().insert(0, "[copied]");
        continue;
      }
    } else if (how == 1) {
      const std::int64_t n = reader.skipLines(count);
      EXPECT_LE(n, count);
      for (std::int64_t i = 0; i < n; ++i)
        lines.push_back("[skipped]");
      if (n < count) break;  // the text has ended
      continue;
    }
    const auto line = reader.next();
    if (!line) break;
    lines.emplace_back(*line);
  }
  return lines;
}

TEST(SequentialLines, CutAsSequentialReadingCutsThem) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\rb\n", {"a", "b\n"}},
      {"a\nb\r\n", {"a\nb"}},
      {std::string("a\0b\r\n", 5), {"ab"}},
      {"a\r\n\x1a"
       "b\r\n",
       {"a"}},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    const auto views = splitSequentialLines(bytes);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.lines) << c.bytes;
  }
}

// Where the whole-file form removed every NUL before it cut, a CR, a NUL and an LF were one
// line end and a file of NULs had no line; read line by line they are not.
TEST(SequentialLines, NulsAreDroppedFromTheLineTheyStandIn) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {std::string("a\r\0\nb", 5), {"a", "\nb"}},
      {std::string("\0\0", 2), {""}},
      {std::string("a\r\0", 3), {"a", ""}},
      {std::string("\0\x1a", 2), {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linesOneByOne(c.bytes), c.lines);
    std::string bytes = c.bytes;
    const auto views = splitSequentialLines(bytes);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.lines);
  }
}

// On random bytes rich in CR, LF, NUL and 1Ah, the whole-file form and reads of any size give
// the lines of the definition.
TEST(SequentialLines, EveryFormGivesTheLinesOfTheDefinition) {
  std::mt19937 random(23);
  const std::string alphabet = std::string("ab\r\n\r\n\x1a") + std::string(1, '\0');
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const auto length = random() % 120;
    for (std::size_t i = 0; i < length; ++i)
      bytes += random() % 40 == 0 ? alphabet[6] : alphabet[random() % 8 == 7 ? 7 : random() % 6];
    const std::vector<std::string> expected = linesOneByOne(bytes);
    std::string whole = bytes;
    const auto views = splitSequentialLines(whole);
    ASSERT_EQ(std::vector<std::string>(views.begin(), views.end()), expected) << round;
    // Copied runs hold exactly the lines, each as it stands and ended by CR LF; skipped lines
    // are as many as there are.
    for (const std::size_t size : {1u, 5u, 17u, 33u, 200u}) {
      const std::size_t longest = random() % 2 ? 8 : static_cast<std::size_t>(-1);
      const std::string_view stops = random() % 2 ? "b" : "";
      const std::vector<std::string> got = linesInRuns(bytes, size, random, longest, stops);
      std::size_t next = 0;
      for (const std::string& piece : got) {
        if (piece == "[skipped]") {
          ASSERT_LT(next++, expected.size()) << round;
          continue;
        }
        if (!piece.starts_with("[copied]")) {
          ASSERT_LT(next, expected.size()) << round;
          ASSERT_EQ(piece, expected[next++]) << round;
          continue;
        }
        std::string_view run = std::string_view(piece).substr(8);
        while (!run.empty()) {
          ASSERT_LT(next, expected.size()) << round;
          const std::string& line = expected[next++];
          ASSERT_TRUE(run.starts_with(line + "\r\n"))
              << round << " in a buffer of " << size << ": " << testing::PrintToString(bytes)
              << " line " << next << " " << testing::PrintToString(std::string(run));
          ASSERT_LE(line.size(), longest) << round;
          ASSERT_EQ(line.find_first_of(std::string(stops) + std::string(1, '\0')),
                    std::string::npos);
          run.remove_prefix(line.size() + 2);
        }
      }
      ASSERT_EQ(next, expected.size()) << round << " in a buffer of " << size;
    }
    for (const std::size_t size : {1u, 2u, 3u, 7u, 16u, 200u}) {
      ASSERT_EQ(linesInReadsOf(bytes, size), expected) << round << " in reads of " << size;
      ASSERT_EQ(linesThroughReader(bytes, size, random), expected)
          << round << " through a buffer of " << size;
    }
  }
}

}  // namespace
}  // namespace qv
