#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/text_import.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

// Every reader that cuts lines through the line cutter, on random text read in pieces of
// random size, gives the lines of a plain CR LF splitter.
class LineReadersTest : public ProgramTest {
 protected:
  FaultyFiles pieces{diskFiles};
  Program reading{Platform{screen, keys, mouse, pieces, interpreter, video}};
};

// Random text that the loader takes (no TAB, at most 79 characters a line) with lone CRs and
// LFs, NULs and 1Ah; now and then more than 32766 + 4096 short lines, so that the counting 64
// bytes at a time and the checkpoints take part.
std::string loadableText(std::mt19937& random) {
  static const char odd[] = {'\r', '\n', '\0', '\x1A', '\f', ' ', '\xDB'};
  const bool many = random() % 2;
  const int count = many ? 32766 + 4096 * 2 + static_cast<int>(random() % 3000) : 3000;
  std::string text;
  for (int n = 1; n <= count; ++n) {
    const auto length = random() % (random() % 16 == 0 ? 80 : many ? 8 : 60);
    for (std::size_t i = 0; i < length; ++i) {
      char c =
          random() % 20 == 0 ? odd[random() % sizeof odd] : static_cast<char>('a' + random() % 26);
      if (i + 1 == length && c == '\r') c = 'x';  // the line's own CR LF must end it
      text += c;
    }
    if (n < count || random() % 2) text += "\r\n";
  }
  return text;
}

TEST_F(LineReadersTest, LoaderAndReloadGiveThePlainSplittersLines) {
  std::mt19937 random(21);
  for (std::uint32_t round = 0; round < 8; ++round) {
    const std::string bytes = loadableText(random);
    const std::vector<std::string> lines = cutAtCrLf(bytes);
    writeFile("TEST.TXT", bytes);
    pieces.shortenReads(round);
    Document& d = reading.document;
    createEmptyDocument(d);
    d.textFileName = "TEST.TXT";
    d.controlFileName = "TEST.QVF";
    d.lineCount = static_cast<std::int32_t>(lines.size());
    loadTextFileData(reading);
    const std::string where = "round " + std::to_string(round);
    ASSERT_EQ(d.windowLast, std::min<std::int32_t>(d.lineCount, 750)) << where;
    std::int64_t start = 0;
    std::vector<std::int64_t> starts;
    for (const std::string& line : lines) {
      starts.push_back(start);
      start += static_cast<std::int64_t>(line.size()) + 2;
    }
    for (std::int32_t n = 1; n <= d.windowLast; ++n)
      ASSERT_EQ(lineText(d, n), lines[static_cast<std::size_t>(n - 1)]) << where << " line " << n;
    ASSERT_EQ(d.lineOffsets.size(), std::min<std::size_t>(lines.size(), 32766)) << where;
    for (std::size_t n = 0; n < d.lineOffsets.size(); ++n)
      ASSERT_EQ(d.lineOffsets[n], starts[n] + 1) << where << " line " << n + 1;
    for (std::size_t i = 0; i < d.lineCheckpoints.size(); ++i)
      ASSERT_EQ(d.lineCheckpoints[i], starts[32766 + (i + 1) * 4096 - 1]) << where;
    for (int reload = 0; reload < 4; ++reload) {
      d.topOffset = static_cast<std::int32_t>(random() % lines.size());
      reloadWindow(reading);
      ASSERT_LE(d.windowFirst, d.topOffset + 1);
      for (std::int32_t n = d.windowFirst; n <= d.windowLast; ++n)
        ASSERT_EQ(lineText(d, n), lines[static_cast<std::size_t>(n - 1)])
            << where << " top " << d.topOffset << " line " << n;
    }
  }
}

// The checker's and the export's cutting (cutTextLines) keeps every line, whatever it holds.
TEST_F(LineReadersTest, CheckerCuttingGivesThePlainSplittersLines) {
  std::mt19937 random(12);
  for (std::uint32_t round = 0; round < 40; ++round) {
    const std::string bytes = randomLines(random, 100 + random() % 300'000);
    const std::vector<std::string> lines = cutAtCrLf(bytes);
    writeFile("TEST.TXT", bytes);
    pieces.shortenReads(round);
    const Handle file = pieces.openBinary("TEST.TXT");
    std::vector<CutLine> cut;
    std::vector<std::string> texts;
    const std::int64_t read = cutTextLines(pieces, file, [&](const CutLine& line) {
      cut.push_back(line);
      texts.emplace_back(line.text);
    });
    pieces.close(file);
    const std::string where = "round " + std::to_string(round);
    EXPECT_EQ(read, static_cast<std::int64_t>(bytes.size())) << where;
    ASSERT_EQ(cut.size(), lines.size()) << where;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      ASSERT_EQ(cut[n].length, static_cast<std::int64_t>(lines[n].size())) << where;
      ASSERT_EQ(texts[n].substr(0, 80), lines[n].substr(0, 80)) << where << " line " << n + 1;
      ASSERT_EQ(cut[n].hasTab, lines[n].find('\t') != std::string::npos) << where;
    }
  }
}

}  // namespace
}  // namespace qv::test
