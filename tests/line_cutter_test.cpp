#include "document/line_cutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "document/text_repair.h"
#include "fuzz/memory_files.h"
#include "tests/support/model_platform.h"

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
// and none at or after the wanted one, and on clean text it runs to near the end; every
// kernel (SSE2, AVX2, AVX-512) that this processor runs agrees with it exactly.
TEST(LineCutterTest, CountingAtOnceAgreesWithCuttingLineByLine) {
  std::mt19937 random(3);
  static const char faults[] = {'\r', '\n', '\t', '\0', '\x1A', '\x01', '\x1F'};
  for (int round = 0; round < 400; ++round) {
    // Lines of 0 to 84 characters with form feeds, blanks and bytes of 128 and above; in every
    // other round a few bytes that break a rule (a CR or LF alone, TAB, NUL, 1Ah, another control
    // byte) here and there.
    const bool clean = round % 2 == 0;
    std::string data;
    while (data.size() < 3000) {
      const auto length = random() % (clean ? 80 : 85);
      for (std::uint32_t i = 0; i < length; ++i)
        data += random() % 40 == 0  ? '\f'
                : random() % 8 == 0 ? static_cast<char>(random() % 2 ? 32 : 128 + random() % 128)
                                    : static_cast<char>('a' + random() % 26);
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
      cutting::CountStop stopped;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
      const std::size_t stop =
          cutting::countLines(controls, bytes, start, end, lines, wanted, stopped);
      ASSERT_GE(stop, start);
      ASSERT_LE(stop, end);
      ASSERT_TRUE(stop == start || data.compare(stop - 2, 2, "\r\n") == 0) << "round " << round;
      const auto passed = linesBetween(data, start, stop);
      ASSERT_EQ(lines - before, static_cast<std::int64_t>(passed.size())) << "round " << round;
      ASSERT_LT(lines, wanted);
      for (const auto line : passed) {
        ASSERT_TRUE(followsRules(line, controls)) << "round " << round;
        // No byte above 7Fh may be passed unnoticed when the controls are counted.
        if (controls && !stopped.aboveAscii) {
          ASSERT_TRUE(std::none_of(line.begin(), line.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
              << "round " << round;
        }
      }
      if (clean && wanted == 1'000'000) {
        EXPECT_GE(stop + 65 + 80, end) << "round " << round;
      }
      if (wanted < 1'000'000 && stop + 65 + 80 < end && clean) {
        EXPECT_EQ(lines, wanted - 1) << "round " << round;
      }
      // Every kernel this processor runs stops at the same place with the same count.
      for (const auto kernel : {cutting::CountingKernel::sse2, cutting::CountingKernel::avx2,
                                cutting::CountingKernel::avx512}) {
        if (!cutting::kernelRuns(kernel)) continue;
        std::int64_t kernelLines = before;
        cutting::CountStop kernelStopped;
        EXPECT_EQ(cutting::countLinesWith(kernel, controls, bytes, start, end, kernelLines, wanted,
                                          kernelStopped),
                  stop)
            << "round " << round << ", kernel " << static_cast<int>(kernel);
        EXPECT_EQ(kernelLines, lines) << "round " << round;
        EXPECT_EQ(kernelStopped.stoppedAt, stopped.stoppedAt) << "round " << round;
        EXPECT_EQ(kernelStopped.aboveAscii, stopped.aboveAscii) << "round " << round;
      }
    }
  }
}

// A line of 78 to 81 characters whose CR LF meets the end of a read in each way (the LF the
// last byte of a read, the CR the last byte, the CR the first byte of the next read), with
// lines before and after it: every line is cut whole, with its own text, length and start.
// Lines longer than 79 characters give at least their first 80 characters.
TEST(LineCutterTest, ALineEndingAtTheEndOfAReadIsCutWhole) {
  constexpr std::size_t readSize = 4096;
  for (const std::size_t length : {78, 79, 80, 81}) {
    // The file position of the line's CR: the LF is the last byte of the second read, the
    // CR is, or the CR is the first byte of the third.
    for (const std::size_t crAt : {2 * readSize - 2, 2 * readSize - 1, 2 * readSize}) {
      const std::size_t lineStart = crAt - length;
      std::string data;
      while (data.size() + 42 + 2 <= lineStart)
        data += std::string(40, 'a') + "\r\n";
      data += std::string(lineStart - 2 - data.size(), 'b') + "\r\n";
      data += std::string(length, 'c') + "\r\n" + "after\r\n" + std::string(79, 'd') + "\r\n";
      ASSERT_EQ(data.substr(crAt - length, length + 2), std::string(length, 'c') + "\r\n");
      const auto expected = linesBetween(data, 0, data.size());
      for (const bool controls : {false, true}) {
        fuzz::MemoryFiles files;
        files.put("TEXT", data);
        LineCutter cutter(files, files.openBinary("TEXT"), 0, readSize);
        cutter.countControls = controls;
        std::vector<CutLine> cut;
        std::vector<std::string> texts;
        cutter.run([&](const CutLine& line) {
          cut.push_back(line);
          texts.emplace_back(line.text);
          return true;
        });
        const std::string where = "line of " + std::to_string(length) + ", CR at " +
                                  std::to_string(crAt) + (controls ? ", counting controls" : "");
        ASSERT_EQ(cut.size(), expected.size()) << where;
        std::int64_t start = 0;
        for (std::size_t n = 0; n < cut.size(); ++n) {
          const auto size = static_cast<std::int64_t>(expected[n].size());
          EXPECT_EQ(cut[n].length, size) << where << ", line " << n + 1;
          EXPECT_EQ(cut[n].start, start) << where << ", line " << n + 1;
          if (size <= 79) {
            EXPECT_EQ(texts[n], expected[n]) << where << ", line " << n + 1;
          } else {
            EXPECT_EQ(texts[n].substr(0, 80), expected[n].substr(0, 80)) << where;
          }
          start += size + 2;
        }
      }
    }
  }
}

// A CR that is the last byte of a read, followed in the file by an LF (a CR LF split between
// reads) or by another byte (a CR alone): whether it ends its line is known only from the next
// read. The lines' bytes are LFs alone, so that what an earlier read left in the buffer just
// past the end of this one is most likely an LF too; lines of 1 to 37 bytes (up to 76 where a
// CR alone joins two), so that the carried part of a line differs from read to read.
TEST(LineCutterTest, ACrThatEndsAReadIsJudgedByTheNextRead) {
  constexpr std::size_t readSize = 512;
  constexpr std::size_t reads = 24;
  std::string data(reads * readSize, '\n');
  for (std::size_t i = 0, at = 0; (at += 1 + i * 7 % 37) + 2 <= data.size(); ++i, at += 2)
    data.replace(at, 2, "\r\n");
  for (std::size_t k = 1; k < reads; ++k)
    data.replace(k * readSize - 1, 2, k % 2 ? "\rx" : "\r\n");
  data += "\r\n";
  const auto expected = linesBetween(data, 0, data.size());
  for (const auto line : expected)
    ASSERT_LE(line.size(), 79u);
  for (const bool controls : {false, true}) {
    fuzz::MemoryFiles files;
    files.put("TEXT", data);
    LineCutter cutter(files, files.openBinary("TEXT"), 0, readSize);
    cutter.countControls = controls;
    std::vector<CutLine> cut;
    std::vector<std::string> texts;
    cutter.run([&](const CutLine& line) {
      cut.push_back(line);
      texts.emplace_back(line.text);
      return true;
    });
    ASSERT_EQ(cut.size(), expected.size()) << (controls ? "counting controls" : "");
    std::int64_t start = 0;
    for (std::size_t n = 0; n < cut.size(); ++n) {
      const auto size = static_cast<std::int64_t>(expected[n].size());
      ASSERT_EQ(cut[n].length, size) << "line " << n + 1;
      ASSERT_EQ(cut[n].start, start) << "line " << n + 1;
      ASSERT_EQ(texts[n], expected[n]) << "line " << n + 1;
      start += size + 2;
    }
  }
}

// Bytes held in memory, read as the file services read a file or, with `shortened`, in
// pieces of random size (at least one byte while any are left), as a pipe may give them.
struct PieceReads : fuzz::MemoryFiles {
  PieceReads(const std::string& data, bool shortenedReads) : shortened(shortenedReads) {
    put("TEXT", data);
  }
  bool shortened = false;
  std::mt19937 random{1};
  std::size_t read(Handle h, std::span<std::uint8_t> buffer) override {
    std::size_t n = buffer.size();
    if (shortened) n = std::min<std::size_t>(n, 1 + random() % (2 * buffer.size()));
    return MemoryFiles::read(h, buffer.first(n));
  }
};

// The cutter against a plain CR LF splitter, over random lines and random read sizes (reads of
// the size asked for and reads shorter than asked): the same lines, with their lengths, starts
// and TABs, each text whole when it follows the length rule and its first 80 characters
// otherwise; the CR LF ends and the control bytes counted as the bytes hold them.
TEST(LineCutterTest, CutsAsAPlainCrLfSplitterWhateverTheReadSizes) {
  std::mt19937 random(22);
  for (int round = 0; round < 300; ++round) {
    const std::string data = randomLines(random, 200 + random() % 6000);
    const auto expected = cutAtCrLf(data);
    const std::size_t readSize = 1 + random() % (round % 3 == 0 ? 16 : 700);
    const bool controls = random() % 2;
    const bool shortReads = round % 4 == 3;
    PieceReads file{data, shortReads};
    LineCutter cutter(file, file.openBinary("TEXT"), 0, readSize);
    cutter.countControls = controls;
    std::vector<std::string> texts;
    std::vector<CutLine> cut;
    cutter.run([&](const CutLine& line) {
      cut.push_back(line);
      texts.emplace_back(line.text);
      return true;
    });
    const std::string where = "round " + std::to_string(round) + ", reads of " +
                              std::to_string(readSize) + (shortReads ? " or fewer" : "");
    ASSERT_EQ(cut.size(), expected.size()) << where;
    std::int64_t start = 0;
    bool tooLong = false;
    for (std::size_t n = 0; n < cut.size(); ++n) {
      const std::string& line = expected[n];
      const auto size = static_cast<std::int64_t>(line.size());
      const std::string at = where + ", line " + std::to_string(n + 1);
      ASSERT_EQ(cut[n].length, size) << at;
      ASSERT_EQ(cut[n].start, start) << at;
      ASSERT_EQ(cut[n].hasTab, line.find('\t') != std::string::npos) << at;
      if (line.size() <= 79) {
        ASSERT_EQ(texts[n], line) << at;
      } else {
        ASSERT_GE(texts[n].size(), 80U) << at;
        ASSERT_EQ(texts[n].substr(0, 80), line.substr(0, 80)) << at;
        tooLong = true;
      }
      start += size + 2;
    }
    EXPECT_EQ(cutter.linesCut, static_cast<std::int64_t>(expected.size())) << where;
    EXPECT_EQ(cutter.bytesRead, static_cast<std::int64_t>(data.size())) << where;
    const bool endsWithCrLf = data.ends_with("\r\n");
    EXPECT_EQ(cutter.crlfLines,
              static_cast<std::int64_t>(expected.size()) - (endsWithCrLf || data.empty() ? 0 : 1))
        << where;
    if (controls && (!tooLong || cutter.controlBytes != -1)) {
      EXPECT_EQ(
          cutter.controlBytes,
          countControlCharacters(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
          << where;
    }
  }
}

// The lines that the cutter's caller wants to see: every line up to `first`, then one now and
// then, as the examination wants the lines of its window and its checkpoints; the rest are only
// counted.
struct SparseWanted {
  std::int64_t first;
  std::int64_t every;
  std::int64_t nextWanted(std::int64_t cut) const {
    return cut < first ? cut + 1 : (cut / every + 1) * every;
  }
  void counted(std::int64_t) {}
};

// What onText leaves out of a text, which it gives in order: runs of bytes that cannot change
// the encoding found, ASCII without 1Ah and controls other than the CR LF ends and form feeds.
// The pieces are matched to the text from the front; returns where one was not found, or "".
std::string checkLeftOut(const std::string& data, const std::vector<std::string>& pieces) {
  const auto plain = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x80) || c == '\r' || c == '\n' || c == '\f';
  };
  std::size_t at = 0;
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    std::size_t found = data.find(pieces[n], at);
    while (found != std::string::npos &&
           !std::all_of(data.begin() + static_cast<long>(at),
                        data.begin() + static_cast<long>(found), plain))
      found = std::string::npos;  // a byte that matters was left out before this piece
    if (found == std::string::npos) return "piece " + std::to_string(n) + " not where it belongs";
    at = found + pieces[n].size();
  }
  if (!std::all_of(data.begin() + static_cast<long>(at), data.end(), plain))
    return "a byte that matters left out at the end";
  return "";
}

// The text the cutter shows onText while it counts the controls, over random lines with bytes
// above 7Fh (UTF-8, broken UTF-8, single bytes) in a few of them, a control character now and
// then, and random read sizes, most lines only counted: it leaves out only runs that cannot
// change what the check of the encoding finds, and the check finds the same as over all of it.
TEST(LineCutterTest, TheTextShownForTheEncodingLeavesOutOnlyPlainCountedLines) {
  static const char* const high[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xE9",
                                     "\xC3",     "\x80",         "\xF0\x9F"};
  static const char faults[] = {'\r', '\n', '\t', '\0', '\x1A', '\x01'};
  std::mt19937 random(11);
  int leftOut = 0;
  for (int round = 0; round < 200; ++round) {
    std::string data;
    const std::size_t size = 2000 + random() % 20000;
    while (data.size() < size) {
      const auto length = random() % 80;
      for (std::uint32_t i = 0; i < length; ++i)
        data += random() % 50 == 0 ? '\f' : static_cast<char>('a' + random() % 26);
      if (random() % (round % 2 ? 40 : 400) == 0)
        data.insert(data.size() - random() % (length + 1), high[random() % std::size(high)]);
      if (round % 3 == 2 && random() % 300 == 0)
        data.insert(data.size() - random() % (length + 1), 1, faults[random() % sizeof faults]);
      data += "\r\n";
    }
    const std::size_t readSize = 65 + random() % (round % 4 == 0 ? 200 : 3000);
    SparseWanted wanted{static_cast<std::int64_t>(random() % 20),
                        1 + static_cast<std::int64_t>(random() % 300)};
    fuzz::MemoryFiles files;
    files.put("TEXT", data);
    LineCutter cutter(files, files.openBinary("TEXT"), 0, readSize);
    cutter.countControls = true;
    std::vector<std::string> pieces;
    EncodingCheck shown;
    std::size_t shownBytes = 0;
    cutter.onText = [&](std::string_view bytes) {
      pieces.emplace_back(bytes);
      shown.feed(bytes);
      shownBytes += bytes.size();
    };
    cutter.run([](const CutLine&) { return true; }, &wanted);
    const std::string where =
        "round " + std::to_string(round) + ", reads of " + std::to_string(readSize);
    ASSERT_EQ(cutter.bytesRead, static_cast<std::int64_t>(data.size())) << where;
    ASSERT_EQ(checkLeftOut(data, pieces), "") << where;
    EncodingCheck all;
    all.feed(data);
    ASSERT_EQ(shown.result(), all.result()) << where;
    if (shownBytes < data.size()) ++leftOut;
  }
  EXPECT_GT(leftOut, 100);  // most rounds count runs of plain lines without showing them
}

}  // namespace
}  // namespace qv::test
