#include <gtest/gtest.h>

#include <random>

#include "document/line_cutter.h"
#include "document/text_import.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

const std::string tooLongRefusal[] = {"The file T.TXT contains lines that are too long.", "",
                                      "This file will not work with Quorvane.",
                                      "Program ending to allow you to modify the file."};

std::string stripped(const std::string& row) {
  const auto first = row.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

// The lines of bytes cut at each CR.
std::vector<std::string> cutAtCr(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find('\r', start)) != std::string::npos; start = at + 1)
    lines.push_back(bytes.substr(start, at - start));
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// Valid UTF-8 as the repair takes it, up to the first 1Ah: the shortest forms of code points
// up to 10FFFFh, without surrogates.
bool isValidUtf8(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\x1A'));
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    unsigned lowest = 0x80, highest = 0xBF;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      lowest = lead == 0xE0 ? 0xA0 : 0x80;
      highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      lowest = lead == 0xF0 ? 0x90 : 0x80;
      highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      if (next < (k == 1 ? lowest : 0x80) || next > (k == 1 ? highest : 0xBF)) return false;
    }
    at += length;
  }
  return true;
}

class TextImportTest : public ProgramTest {
 protected:
  // Opens the file as a new text file, through the examination.
  bool examine(const std::string& bytes) {
    writeFile("T.TXT", bytes);
    program.chosenFileName = "T.TXT";
    return runToCommandLoop(Step::examineTextFile);
  }
  // Loads the file as the text of a control file that gives it `lineCount` lines.
  bool load(const std::string& bytes, std::int32_t lineCount) {
    writeFile("T.TXT", bytes);
    program.document.textFileName = "T.TXT";
    program.document.controlFileName = "T.QVF";
    program.document.lineCount = lineCount;
    return runToCommandLoop(Step::loadTextFile);
  }
  std::vector<std::string> rows(int first, int last) const {
    std::vector<std::string> result;
    for (int r = first; r <= last; ++r)
      result.push_back(stripped(row(r)));
    return result;
  }
  // The window and the line positions hold what the loader must make of `lines`.
  void expectLoaded(const std::vector<std::string>& lines) const {
    expectLoaded(lines, program.document);
  }
  static void expectLoaded(const std::vector<std::string>& lines, const Document& d) {
    const auto count = static_cast<std::int32_t>(lines.size());
    ASSERT_EQ(d.lineCount, count);
    EXPECT_EQ(d.windowFirst, 1);
    ASSERT_EQ(d.windowLast, std::min(count, 750));
    for (std::int32_t n = 1; n <= d.windowLast; ++n)
      ASSERT_EQ(lineText(d, n), lines[static_cast<std::size_t>(n - 1)]) << "line " << n;
    ASSERT_EQ(d.lineOffsetCount, std::min(count, 32766));
    ASSERT_EQ(d.lineOffsets.size(), static_cast<std::size_t>(d.lineOffsetCount));
    std::int32_t offset = 1;
    for (std::int32_t n = 1; n <= d.lineOffsetCount; ++n) {
      ASSERT_EQ(d.lineOffsets[static_cast<std::size_t>(n - 1)], offset) << "line " << n;
      offset += static_cast<std::int32_t>(lines[static_cast<std::size_t>(n - 1)].size()) + 2;
    }
    EXPECT_EQ(d.documentChanged, 0);
  }
};

// The line rules, for a new text file (the examination) and for the text of a control file
// (the loader). The line under test is line 2 of three.
struct RuleCase {
  const char* name;
  std::string line;
  bool examRepair;  // a new text file is offered the repair
  std::vector<std::string> loadRefusal;
};

const RuleCase ruleCases[] = {
    {"SeventyNineCharacters", std::string(79, 'x'), false, {}},
    {"EightyCharacters",
     std::string(80, 'x'),
     true,
     {std::begin(tooLongRefusal), std::end(tooLongRefusal)}},
    {"FormFeed", "page\fbreak", false, {}},
    {"Tab",
     "a\tb",
     true,
     {"The line", "a\tb", "contains tab characters.", "", "This file will not work with Quorvane.",
      "Program ending to allow you to modify the file."}},
    {"ControlCharacter", "a\x01z", true, {}},
    {"LineFeedAlone", "a\nz", true, {}},
    {"TooLongWithTab",
     std::string(85, 'y') + "\t",
     true,
     {"The line", "..." + std::string(76, 'y') + "\t", "contains tab characters.", "",
      "This file will not work with Quorvane.", "Program ending to allow you to modify the file."}},
    {"TabInTheMiddleOfALongLine",
     std::string(100, 'a') + "\t" + std::string(100, 'b'),
     true,
     {"The line", "..." + std::string(37, 'a') + "\t" + std::string(36, 'b') + "...",
      "contains tab characters.", "", "This file will not work with Quorvane.",
      "Program ending to allow you to modify the file."}},
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.name;
}

class LineRuleTest : public TextImportTest, public ::testing::WithParamInterface<RuleCase> {
 protected:
  std::string file() const { return crlfLines({"FIRST", GetParam().line, "LAST"}); }
  void expectRefusal(const std::vector<std::string>& expected) {
    std::vector<std::string> closing = expected;
    if (closing.back() != "Program ending to allow you to modify the file.") {
      closing.push_back("");
      closing.push_back("This file will not work with Quorvane.");
      closing.push_back("Program ending to allow you to modify the file.");
    }
    EXPECT_EQ(rows(10, 9 + static_cast<int>(closing.size())), closing);
    EXPECT_EQ(stripped(row(1)), "");
  }
  void expectAccepted() {
    expectLoaded({"FIRST", GetParam().line, "LAST"});
    std::string shown = GetParam().line;
    std::replace(shown.begin(), shown.end(), '\f', ' ');
    EXPECT_EQ(trimmedRow(2), shown);
    EXPECT_EQ(trimmedRow(3), "LAST");
  }
};

TEST_P(LineRuleTest, NewTextFile) {
  if (GetParam().examRepair) {
    EXPECT_FALSE(examine(file()));  // the repair's question waits for Y or N
    EXPECT_EQ(stripped(row(4)), "ATTENTION");
    EXPECT_EQ(readFile("T.TXT"), file());
  } else {
    ASSERT_TRUE(examine(file()));
    expectAccepted();
  }
}

TEST_P(LineRuleTest, TextOfAControlFile) {
  ASSERT_TRUE(load(file(), 3));
  if (GetParam().loadRefusal.empty()) {
    expectAccepted();
  } else {
    expectRefusal(GetParam().loadRefusal);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, LineRuleTest, ::testing::ValuesIn(ruleCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Files whose cutting into lines is the point: each is opened as a new text file (the one
// pass over the file, which reads each byte once and no line on its own), as a new text file
// that needs the two passes (a 1Ah mark at its end sends the examination line by line), and as
// the text of a control file.
struct CutCase {
  const char* name;
  std::string (*make)();
};

std::string numbered(int count, std::size_t width) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) {
    std::string line = "line " + std::to_string(n) + " ";
    line.resize(std::min<std::size_t>(width, 79), static_cast<char>('a' + n % 26));
    bytes += line + "\r\n";
  }
  return bytes;
}

const CutCase cutCases[] = {
    {"EmptyLines",
     [] {
       return crlfLines({"ab", "", "", "cd", ""});
     }},
    {"LineStraddlingTwoBlocks",
     [] { return crlfLines({std::string(4090, 'a').substr(0, 70)}) + numbered(100, 77); }},
    {"CrLfSplitBetweenBlocks",
     [] {
       std::string bytes;
       while (bytes.size() + 80 < 4095)
         bytes += std::string(77, 'b') + "\r\n";
       bytes += std::string(4095 - bytes.size(), 'c') + "\r\n" + "next\r\n";
       return bytes;
     }},
    {"CrLfSplitBetweenLargeReads",
     [] {
       std::string bytes;
       const std::size_t read = 1 << 20;
       while (bytes.size() + 80 < read - 1)
         bytes += std::string(60, 'd') + "\r\n";
       bytes += std::string(read - 1 - bytes.size(), 'e') + "\r\n" + std::string(79, 'f') + "\r\n";
       return bytes;
     }},
    // The longest line allowed, its CR the last byte of the loader's second read and its LF
    // the first of the third: it is no longer than the rule allows, and the lines after it
    // follow.
    {"SeventyNineCharactersEndingALargeRead",
     [] {
       std::string bytes;
       const std::size_t read = 2 * LineCutter::loaderReadSize;
       while (bytes.size() + 62 + 80 + 2 <= read)
         bytes += std::string(60, 'd') + "\r\n";
       bytes += std::string(read - 80 - 2 - bytes.size(), 'e') + "\r\n";
       bytes += std::string(79, 'f') + "\r\n";
       return bytes + numbered(3, 79);
     }},
    {"MoreThan750Lines", [] { return numbered(1000, 30); }},
    {"MoreThan32766Lines", [] { return numbered(40000, 12); }},
    {"RandomLinesPastTheCountedOnes",
     [] {
       // Lines of 0 to 79 characters with form feeds and high bytes, far past line 32766,
       // where most lines are only counted, 64 bytes at a time.
       std::mt19937 random(5);
       static const char bytes[] = "ab \f\xB0\xFF.";
       std::string text;
       for (int n = 0; n < 45000; ++n) {
         const auto length = random() % 8 == 0 ? 79 : random() % 80;
         for (std::uint32_t i = 0; i < length; ++i)
           text += bytes[random() % (sizeof bytes - 1)];
         text += "\r\n";
       }
       return text;
     }},
    {"LastLineWithoutCrLf",
     [] {
       return crlfLines({"one", "two"}) + "three";
     }},
    {"FormFeedsAndHighBytes",
     [] {
       return crlfLines({"\f", "\xB0\xB1\xDB caf\x82", "\f\f"});
     }},
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

enum class OpenPath { onePass, twoPasses, controlFile };

class CutTest : public TextImportTest,
                public ::testing::WithParamInterface<std::tuple<CutCase, OpenPath>> {};

TEST_P(CutTest, WindowAndLinePositions) {
  const auto [c, path] = GetParam();
  const std::string bytes = c.make();
  const std::vector<std::string> lines = cutAtCrLf(bytes);
  switch (path) {
    case OpenPath::onePass: {
      // The two passes would give the same window: only the reads tell the one pass.
      writeFile("T.TXT", bytes);
      FaultyFiles counted(diskFiles);
      Program p{Platform{screen, keys, mouse, counted, interpreter, video}};
      prepare(p);
      p.chosenFileName = "T.TXT";
      ASSERT_FALSE(runFrom(p, Step::examineTextFile));  // at the command loop
      EXPECT_EQ(counted.bytesRead, static_cast<std::int64_t>(bytes.size()));
      EXPECT_EQ(counted.calls(FaultyFiles::Operation::readLine), 0);
      expectLoaded(lines, p.document);
      program.document = p.document;
      break;
    }
    case OpenPath::twoPasses:
      // The examination stops at the mark; the loader cuts the mark as one more line,
      // which lies after lineCount and is not kept.
      ASSERT_TRUE(
          examine(bytes + (bytes.ends_with("\r\n") || bytes.empty() ? "" : "\r\n") + "\x1A"));
      break;
    case OpenPath::controlFile:
      ASSERT_TRUE(load(bytes, static_cast<std::int32_t>(lines.size())));
      break;
  }
  expectLoaded(lines);
  std::string first = lines.empty() ? "" : lines[0];
  std::replace(first.begin(), first.end(), '\f', ' ');
  first.erase(first.find_last_not_of(' ') + 1);
  EXPECT_EQ(trimmedRow(1), first);
  EXPECT_EQ(program.document.topOffset, 0);
}

std::string cutTestName(const ::testing::TestParamInfo<std::tuple<CutCase, OpenPath>>& test) {
  static const char* const paths[] = {"OnePass", "TwoPasses", "ControlFile"};
  return std::string(std::get<0>(test.param).name) +
         paths[static_cast<int>(std::get<1>(test.param))];
}

INSTANTIATE_TEST_SUITE_P(Files, CutTest,
                         ::testing::Combine(::testing::ValuesIn(cutCases),
                                            ::testing::Values(OpenPath::onePass,
                                                              OpenPath::twoPasses,
                                                              OpenPath::controlFile)),
                         cutTestName);
TEST_F(TextImportTest, EmptyLineAdvancesTheNextOffsetByTwo) {
  ASSERT_TRUE(examine(crlfLines({"ab", "", "cd"})));
  EXPECT_EQ(program.document.lineOffsets, (std::vector<std::int32_t>{1, 5, 7}));
}

TEST_F(TextImportTest, LastLineWithoutCrLfIsDrawnAndCounted) {
  ASSERT_TRUE(examine("first\r\nlast"));
  EXPECT_EQ(program.document.lineCount, 2);
  EXPECT_EQ(trimmedRow(2), "last");
}

TEST_F(TextImportTest, EmptyFileOpensAsAnEmptyPage) {
  ASSERT_TRUE(examine(""));
  expectLoaded({});
  for (int r = 1; r <= 24; ++r)
    EXPECT_EQ(trimmedRow(r), "") << "row " << r;
  EXPECT_EQ(stripped(row(25)), commandBar);
}

TEST_F(TextImportTest, NamesOfANewDocumentComeFromTheTypedName) {
  program.document.linkCount = 3;
  writeFile("notes.v2.txt", "text\r\n");
  program.chosenFileName = "notes.v2.txt";
  ASSERT_TRUE(runToCommandLoop(Step::examineTextFile));
  EXPECT_EQ(program.document.textFileName, "notes.v2.txt");
  // Its own control file, not notes.txt's: the base ends at the last ".".
  EXPECT_EQ(program.document.controlFileName, "notes.v2.QVF");
  EXPECT_EQ(program.etfFileName, "notes.v2.ETF");
  EXPECT_EQ(program.document.linkCount, 0);
}

// One line model for the examination and the loader: a line ends only at CR LF, so a CR alone
// breaks the rules of a new text file, short file or long, and the repair cuts its lines.
TEST_F(TextImportTest, LinesEndedByCrAloneAreOfferedTheRepair) {
  std::string longer;
  for (int n = 1; n <= 10; ++n)
    longer += "old Macintosh line " + std::to_string(n) + "\r";
  for (const std::string& bytes : {std::string("one\rtwo\rthree\r"), longer}) {
    const std::vector<std::string> lines = cutAtCr(bytes);
    keys.add("y<Enter><Enter><Enter>");
    ASSERT_TRUE(examine(bytes)) << "the key script was used up";
    EXPECT_EQ(screen.bells(), 1);  // the repair's offer
    expectLoaded(lines);
    EXPECT_EQ(readFile("T.TXT"), crlfLines(lines));
    std::filesystem::remove("T.BAK");
    screen = TextScreen{};
  }
}

// Over random bytes: whenever the examination passes a file, the loader stores exactly
// lineCount lines, the lines that CR LF ends; it passes exactly the files whose every line
// follows the rules (a 1Ah after the last CR LF is the end mark of a DOS text) and that are
// not UTF-8 beyond ASCII; and reads of any size give the same.
TEST_F(TextImportTest, WhatTheExaminationPassesTheLoaderStoresWhole) {
  static const char* const pieces[] = {
      "a",    "b",  " ",        "\r\n", "\r\n", "\r", "\n", "\t", std::string_view("\0", 1).data(),
      "\x1A", "\f", "\xC3\xA9", "\xE9", "\xDB"};
  std::mt19937 random(4);
  FaultyFiles pieceReads(diskFiles);
  Program reading{Platform{screen, keys, mouse, pieceReads, interpreter, video}};
  int passed = 0;
  for (std::uint32_t round = 0; round < 300; ++round) {
    std::string bytes;
    const auto length = random() % 60;
    for (std::uint32_t i = 0; i < length; ++i) {
      const auto which = random() % (round % 2 ? 14 : 5);  // every other round only the clean ones
      bytes += which == 8 ? std::string(1, '\0') : std::string(pieces[which]);
    }
    if (random() % 8 == 0) bytes += std::string(80 + random() % 3, 'w');
    if (random() % 8 == 0) bytes += "\r\n\x1A";
    writeFile("T.TXT", bytes);
    pieceReads.shortenReads(round);
    screen = TextScreen{};
    reading.chosenFileName = "T.TXT";
    const bool waits = !runToCommandLoop(reading, Step::examineTextFile);
    // A 1Ah alone after the last CR LF is the end mark of a DOS text.
    const bool endMark =
        bytes.ends_with("\x1A") && (bytes.size() == 1 || bytes.ends_with("\r\n\x1A"));
    const std::vector<std::string> lines =
        cutAtCrLf(endMark ? bytes.substr(0, bytes.size() - 1) : bytes);
    bool follows = true;
    for (const std::string& line : lines)
      follows = follows && line.size() <= 79 && std::none_of(line.begin(), line.end(), [](char c) {
                  return static_cast<unsigned char>(c) < 32 && c != '\f';
                });
    const bool beyondAscii = std::any_of(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
    const bool utf8 = beyondAscii && isValidUtf8(bytes);
    const std::string where = "round " + std::to_string(round);
    ASSERT_EQ(waits, !follows || utf8) << where;  // the offer waits for Y or N
    if (waits) {
      ASSERT_EQ(stripped(row(4)), "ATTENTION") << where;
      continue;
    }
    ++passed;
    Document& d = reading.document;
    ASSERT_EQ(d.lineCount, static_cast<std::int32_t>(lines.size())) << where;
    loadTextFileData(reading);  // as the text of its control file
    ASSERT_EQ(d.windowLast, d.lineCount) << where;
    for (std::int32_t n = 1; n <= d.lineCount; ++n)
      ASSERT_EQ(lineText(d, n), lines[static_cast<std::size_t>(n - 1)]) << where;
  }
  EXPECT_GT(passed, 50);
}

// The same over long texts, whose lines past the first 32766 the examination only counts: a
// byte above 7Fh (UTF-8 or not) or a control character in one of them decides as it does
// anywhere, also when the counting passes over most of their bytes without the UTF-8 check.
TEST_F(TextImportTest, TheLinesOnlyCountedDecideTheEncodingAsTheOthersDo) {
  static const char* const pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xE9", "\xC3", "\x1A", "\t"};
  std::mt19937 random(5);
  std::string counted;
  for (int n = 0; n < 40000; ++n)
    counted += std::string(n % 70, static_cast<char>('a' + n % 26)) + (n % 9 ? "" : "\f") + "\r\n";
  for (std::uint32_t round = 0; round < 12; ++round) {
    std::string bytes = counted;
    // One to three odd pieces somewhere in the lines past 32766, or none.
    for (auto k = random() % 4; k > 0; --k) {
      const std::size_t line = 33'000 + random() % 6'900;
      std::size_t at = 0;
      for (std::size_t n = 0; n < line; ++n)
        at = bytes.find("\r\n", at) + 2;
      bytes.insert(at + random() % 10, pieces[random() % (round % 3 ? 4 : std::size(pieces))]);
    }
    writeFile("T.TXT", bytes);
    screen = TextScreen{};
    program.chosenFileName = "T.TXT";
    const bool waits = !runToCommandLoop(Step::examineTextFile);
    bool follows = true;
    for (const std::string& line : cutAtCrLf(bytes))
      follows = follows && line.size() <= 79 && std::none_of(line.begin(), line.end(), [](char c) {
                  return static_cast<unsigned char>(c) < 32 && c != '\f';
                });
    const bool beyondAscii = std::any_of(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
    const bool utf8 = beyondAscii && isValidUtf8(bytes);
    ASSERT_EQ(waits, !follows || utf8) << "round " << round;
    if (!waits) {
      EXPECT_EQ(program.document.lineCount, 40'000) << "round " << round;
    }
  }
}

// The examination reads the text once, in pieces of bounded size, with the UTF-8 check in the
// same pass: a text file of LF lines (one line as CR LF cuts it) costs one open and no
// sequential line reading, and once the repair is sure and the file is no UTF-8 nothing
// more is read.
TEST_F(TextImportTest, ExaminationReadsOnceInBoundedPieces) {
  using Op = FaultyFiles::Operation;
  std::string lfText;
  while (lfText.size() < 3'000'000)
    lfText += "A line of a text file of this platform, ended by LF alone.\n";
  for (const bool latin1 : {false, true}) {
    std::string bytes = lfText;
    if (latin1) bytes[10] = '\xE9';
    writeFile("T.TXT", bytes);
    FaultyFiles counted(diskFiles);
    Program reading{Platform{screen, keys, mouse, counted, interpreter, video}};
    reading.chosenFileName = "T.TXT";
    screen = TextScreen{};
    EXPECT_FALSE(runToCommandLoop(reading, Step::examineTextFile));  // at the repair's offer
    EXPECT_EQ(stripped(row(4)), "ATTENTION");
    EXPECT_EQ(counted.calls(Op::readLine), 0);
    EXPECT_EQ(counted.calls(Op::openInput) + counted.calls(Op::openBinary), 1);
    if (latin1) {
      EXPECT_LE(counted.calls(Op::read), 2);
    } else {
      EXPECT_GE(counted.calls(Op::read), 3'000'000 / (256 * 1024));
    }
  }
}

TEST_F(TextImportTest, HugeLineWithATabFarInIsRefusedWithItsFirstCharacters) {
  std::string line(3'000'000, 'z');
  line[2'500'000] = '\t';
  line.replace(0, 5, "start");
  ASSERT_TRUE(load(crlfLines({"ok", line, "never read"}), 3));
  EXPECT_EQ(rows(10, 12), (std::vector<std::string>{"The line", "start" + std::string(75, 'z'),
                                                    "contains tab characters."}));
}

TEST_F(TextImportTest, HugeLineWithoutAnyLineEndIsRefusedAsTooLong) {
  ASSERT_TRUE(load(std::string(2'500'000, 'q') + "\r", 1));
  EXPECT_EQ(rows(10, 13),
            std::vector<std::string>(std::begin(tooLongRefusal), std::end(tooLongRefusal)));
}

// A control file whose line count no longer matches its text.
TEST_F(TextImportTest, ShorterTextLeavesEmptySlotsAndPositionsAtTheEnd) {
  openDocument(std::vector<std::string>(750, "stale line of an earlier document"));
  const std::string bytes = crlfLines({"one", "two", "three"});
  ASSERT_TRUE(load(bytes, 10));
  const Document& d = program.document;
  EXPECT_EQ(d.lineCount, 10);  // kept, so that saving gives the control file back unchanged
  EXPECT_EQ(d.windowLast, 10);
  EXPECT_EQ(lineText(d, 3), "three");
  for (std::int32_t n = 4; n <= 750; ++n)
    ASSERT_EQ(d.windowLines[static_cast<std::size_t>(n - 1)], "") << "slot " << n;
  ASSERT_EQ(d.lineOffsets.size(), 10u);
  for (std::int32_t n = 4; n <= 10; ++n)
    EXPECT_EQ(d.lineOffsets[static_cast<std::size_t>(n - 1)],
              static_cast<std::int32_t>(bytes.size()) + 1);
  EXPECT_EQ(trimmedRow(3), "three");
  EXPECT_EQ(trimmedRow(4), "");
}

TEST_F(TextImportTest, ShorterLongTextReloadsEmptyLinesPastItsEnd) {
  std::string bytes = numbered(800, 20);
  ASSERT_TRUE(load(bytes, 50000));
  Document& d = program.document;
  for (std::int32_t top : {790, 20000, 49000}) {
    d.topOffset = top;
    reloadWindow(program);
    for (std::int32_t n = d.windowFirst; n <= d.windowLast; ++n)
      ASSERT_EQ(lineText(d, n), n <= 800 ? cutAtCrLf(bytes)[static_cast<std::size_t>(n - 1)] : "")
          << "top " << top << " line " << n;
  }
}

TEST_F(TextImportTest, LongerTextKeepsOnlyLineCountLines) {
  ASSERT_TRUE(load(numbered(5, 10), 2));
  const Document& d = program.document;
  EXPECT_EQ(d.windowLast, 2);
  EXPECT_EQ(d.lineOffsets.size(), 2u);
  EXPECT_EQ(d.windowLines[2], "");
  EXPECT_EQ(trimmedRow(3), "");
}

TEST_F(TextImportTest, LoadingGathersTheCheckpointsAnew) {
  program.document.lineCheckpoints = {123, 456};
  ASSERT_TRUE(load(numbered(3, 10), 3));
  EXPECT_TRUE(program.document.lineCheckpoints.empty());
}

// A name that cannot be opened is told as not found, whatever the reason (53 a missing file,
// 64 a name the file system refuses, 76 a missing directory on the way), and asked for again.
TEST_F(TextImportTest, NewTextFileThatCannotBeOpenedIsReportedAndAskedForAgain) {
  for (const char* typed : {"NOPE.TXT", "BAD*NAME.TXT", "NOWHERE\\NOTE.TXT"}) {
    screen.clearTextArea();
    screen.locate(3, 1);
    program.chosenFileName = typed;
    program.fileContext = 0;
    EXPECT_FALSE(runToCommandLoop(Step::examineTextFile)) << typed;  // waits at the prompt
    EXPECT_EQ(program.fileContext, 3)
        << typed;  // the trap left it; the examination of the next name resets it
    EXPECT_EQ(stripped(row(3)), "File " + std::string(typed) + " not found.");
    EXPECT_EQ(trimmedRow(4), "File name?") << typed;
  }
}

TEST_F(TextImportTest, MissingTextOfAControlFileEndsTheProgram) {
  program.document.textFileName = "GONE.TXT";
  program.document.controlFileName = "HELP.QVF";
  program.document.lineCount = 5;
  try {
    loadTextFileData(program);
    FAIL() << "the load went on";
  } catch (const EndProgram&) {
  }
  std::vector<std::string> shown;
  for (int r = 1; r <= 24; ++r)
    if (!stripped(row(r)).empty()) shown.push_back(stripped(row(r)));
  EXPECT_EQ(shown, (std::vector<std::string>{"The file GONE.TXT specified by HELP.QVF",
                                             "is missing. Program aborting."}));
}

}  // namespace
}  // namespace qv::test
