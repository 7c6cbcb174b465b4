#include <gtest/gtest.h>

#include <random>

#include "document/document.h"
#include "document/text_import.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class DocumentWindowTest : public ProgramTest {};

struct WindowCase {
  int lineCount;
  int topOffset;
  int lastRow;
  int expectedFirst;
  int expectedLast;
  bool reloadAtOnce;  // reloadWindow itself rather than the reload test
};

class WindowReloadTest : public DocumentWindowTest,
                         public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowReloadTest, ReloadsAroundTheReadingPosition) {
  const WindowCase c = GetParam();
  openDocument(numberedLines(c.lineCount));
  program.document.topOffset = c.topOffset;
  program.view.redrawLastRow = c.lastRow;
  if (c.reloadAtOnce) {
    reloadWindow(program);
  } else {
    prepareWindow(program);
  }
  const Document& d = program.document;
  EXPECT_EQ(d.windowFirst, c.expectedFirst);
  EXPECT_EQ(d.windowLast, c.expectedLast);
  for (int n = d.windowFirst; n <= d.windowLast; ++n)
    ASSERT_EQ(lineText(d, n), "line " + std::to_string(n)) << "line " << n;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, WindowReloadTest,
    ::testing::Values(
        WindowCase{750, 726, 24, 1, 750, false},  // 750 lines are held whole, never reloaded
        WindowCase{751, 727, 24, 2, 751, false},  // the window is pushed against the end
        WindowCase{751, 726, 24, 1, 750, false},  // line 750 on row 24: still inside
        WindowCase{900, 400, 24, 26, 775, true},  // the reading position near the middle
        WindowCase{900, 880, 24, 151, 900, true}, WindowCase{900, 0, 24, 1, 750, true}),
    namedBy([](const WindowCase& c) {
      return "top " + std::to_string(c.topOffset) + " of " + std::to_string(c.lineCount) +
             (c.reloadAtOnce ? " reloaded" : "");
    }));

TEST_F(DocumentWindowTest, OneLineAboveTheWindowReloads) {
  openDocument(numberedLines(2000));
  Document& d = program.document;
  d.topOffset = 1000;
  reloadWindow(program);
  ASSERT_EQ(d.windowFirst, 626);
  d.topOffset = d.windowFirst - 1;  // line windowFirst on row 1
  prepareWindow(program);
  EXPECT_EQ(d.windowFirst, 626);
  d.topOffset = d.windowFirst - 2;
  prepareWindow(program);
  EXPECT_EQ(d.windowFirst, 624 - 375 + 1);
}

TEST_F(DocumentWindowTest, ScrollPastTheEndWithTheLastLineHeldDoesNotReload) {
  openDocument(numberedLines(800));
  Document& d = program.document;
  d.topOffset = 790;
  reloadWindow(program);
  ASSERT_EQ(d.windowLast, 800);
  std::remove("TEST.TXT");  // a reload now would reach the error trap
  d.topOffset = 795;
  prepareWindow(program);
  EXPECT_EQ(d.windowLast, 800);
}

TEST_F(DocumentWindowTest, LinesAfterTheLastOffsetAreReachedByReadingForward) {
  const int count = 40000;
  openDocument(numberedLines(count));
  Document& d = program.document;
  ASSERT_EQ(d.lineOffsetCount, 32766);
  for (int top : {33000, 36000, 34000, 39990}) {
    d.topOffset = top;
    reloadWindow(program);
    for (int n = d.windowFirst; n <= d.windowLast; ++n)
      ASSERT_EQ(lineText(d, n), "line " + std::to_string(n)) << "top " << top << " line " << n;
  }
  EXPECT_EQ(d.windowLast, count);
}

// Random text of `lines` lines of at most 79 characters, cut by CR LF, whose lines hold every
// byte that the loader keeps as a character and that line reading treats otherwise: a CR
// alone, an LF alone, NUL, 1Ah, form feeds. A last line may lack its CR LF.
std::string randomText(std::uint32_t seed, int lines) {
  std::mt19937 random(seed);
  static const char special[] = {'\r', '\n', '\0', '\x1A', '\f', 'a', 'Z', ' ', '\xDB'};
  std::string bytes;
  for (int n = 1; n <= lines; ++n) {
    const auto length = random() % (random() % 8 == 0 ? 80 : 12);
    for (std::uint32_t i = 0; i < length; ++i) {
      char c = special[random() % sizeof special];
      if (i + 1 == length && c == '\r') c = 'x';  // the line's own CR LF must end it
      bytes += c;
    }
    if (n < lines || random() % 2) bytes += "\r\n";
  }
  return bytes;
}

// Loads the text as the loader does for a control file that gives its line count.
void loadAsControlFileText(Program& p, const std::string& bytes) {
  writeFile("TEST.TXT", bytes);
  Document& d = p.document;
  createEmptyDocument(d);
  d.textFileName = "TEST.TXT";
  d.controlFileName = "TEST.QVF";
  d.lineCount = static_cast<std::int32_t>(cutAtCrLf(bytes).size());
  loadTextFileData(p);
}

// Every window the reload gives holds exactly the lines that the load cut from the same
// bytes, before and after line 32766, going forward and back.
TEST_F(DocumentWindowTest, ReloadGivesTheLinesOfTheLoad) {
  for (const auto& [seed, count] : {std::pair{1u, 3000}, std::pair{2u, 45000}}) {
    const std::string bytes = randomText(seed, count);
    const std::vector<std::string> lines = cutAtCrLf(bytes);
    loadAsControlFileText(program, bytes);
    Document& d = program.document;
    ASSERT_EQ(d.lineCount, static_cast<std::int32_t>(lines.size()));
    for (std::int32_t top : {800, 2500, 100, 33500, 44000, 36000, 33000, 40100, 2900, 44990}) {
      if (top >= d.lineCount) continue;
      d.topOffset = top;
      reloadWindow(program);
      ASSERT_LE(d.windowFirst, top + 1);
      for (std::int32_t n = d.windowFirst; n <= d.windowLast; ++n)
        ASSERT_EQ(lineText(d, n), lines[static_cast<std::size_t>(n - 1)])
            << "seed " << seed << " top " << top << " line " << n;
    }
  }
}

// A CR inside line 800 and a 1Ah in line 850: End and paging back show the lines as loaded.
TEST_F(DocumentWindowTest, EndAndPagingBackShowTheLinesAsLoaded) {
  std::vector<std::string> lines = numberedLines(1000);
  lines[799] = "line 800 with a\rCR inside";
  lines[849] = "line 850 with a \x1A mark";
  loadAsControlFileText(program, crlfLines(lines));
  keys.add("<End>");
  ASSERT_FALSE(runFrom(Step::drawPageFromTop));
  EXPECT_EQ(trimmedRow(1), "line 977");
  EXPECT_EQ(trimmedRow(24), "line 1000");
  keys.add("<PgUp><PgUp><PgUp><PgUp><PgUp><PgUp><PgUp><PgUp>");
  ASSERT_FALSE(runFrom(Step::waitForCommand));
  const std::int32_t top = program.document.topOffset;
  ASSERT_EQ(top, 976 - 8 * 23);
  for (int r = 1; r <= 24; ++r) {
    std::string expected = lines[static_cast<std::size_t>(top + r - 1)];
    EXPECT_EQ(trimmedRow(r), expected) << "row " << r;
  }
}

// The checkpoints are only a faster way to the same byte positions: each is where its line
// starts, a reload from them (the window beginning just before, at or after one, or anywhere)
// gives the window that reading forward from line 32766 gives, and a forward pass gathers the
// same table as the load.
TEST_F(DocumentWindowTest, CheckpointsAgreeWithReadingForwardFromTheLastTableEntry) {
  const std::string bytes = randomText(3, 32766 + 5 * 4096 + 1234);
  const std::vector<std::string> lines = cutAtCrLf(bytes);
  std::vector<std::int64_t> starts{0};
  for (const std::string& line : lines)
    starts.push_back(starts.back() + static_cast<std::int64_t>(line.size()) + 2);
  loadAsControlFileText(program, bytes);
  Document& d = program.document;
  const std::vector<std::int64_t> gathered = d.lineCheckpoints;
  ASSERT_EQ(gathered.size(), static_cast<std::size_t>((d.lineCount - 32766) / 4096));
  for (std::size_t i = 0; i < gathered.size(); ++i)
    EXPECT_EQ(gathered[i], starts[32766 + (i + 1) * 4096 - 1]) << "checkpoint " << i;

  // A window whose first line is just before, at or just after a checkpoint.
  for (std::size_t i = 0; i < gathered.size(); ++i) {
    for (const int by : {-1, 0, 1}) {
      const auto first = static_cast<std::int32_t>(32766 + (i + 1) * 4096) + by;
      d.topOffset = first + Document::windowCapacity / 2 - 1;
      reloadWindow(program);
      ASSERT_EQ(d.windowFirst, first);
      for (std::int32_t n = d.windowFirst; n <= d.windowLast; ++n)
        ASSERT_EQ(lineText(d, n), lines[static_cast<std::size_t>(n - 1)]) << "line " << n;
      ASSERT_EQ(d.lineCheckpoints, gathered);
    }
  }

  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    const auto top = static_cast<std::int32_t>(32000 + random() % (d.lineCount - 32000));
    d.topOffset = top;
    reloadWindow(program);
    const std::vector<std::string> fast = d.windowLines;
    const std::int32_t first = d.windowFirst;
    d.lineCheckpoints.clear();
    reloadWindow(program);
    EXPECT_EQ(d.windowFirst, first);
    EXPECT_TRUE(d.windowLines == fast) << "top " << top;
    for (std::int32_t n = d.windowFirst; n <= d.windowLast; ++n)
      ASSERT_EQ(lineText(d, n), lines[static_cast<std::size_t>(n - 1)]) << "line " << n;
    // The reload from line 32766 gathered the checkpoints it passed.
    ASSERT_LE(d.lineCheckpoints.size(), gathered.size());
    EXPECT_TRUE(std::equal(d.lineCheckpoints.begin(), d.lineCheckpoints.end(), gathered.begin()));
    d.lineCheckpoints = gathered;
  }
  d.lineCheckpoints.clear();
  d.topOffset = d.lineCount - 24;  // End
  reloadWindow(program);
  EXPECT_EQ(d.lineCheckpoints, gathered);
}

TEST_F(DocumentWindowTest, FileLinkLeadsToItsOwnLine) {
  openDocument(numberedLines(10), {Link{5, 1, 3, 4}, Link{5, 1, 3, 3}});
  EXPECT_TRUE(isFileLink(program.document, 1));
  EXPECT_FALSE(isFileLink(program.document, 2));
}

TEST_F(DocumentWindowTest, ShortenedTextFileLeavesTheRestOfTheWindowEmpty) {
  openDocument(numberedLines(2000));
  writeFile("TEST.TXT", crlfLines(numberedLines(900)));
  Document& d = program.document;
  d.topOffset = 1500;
  reloadWindow(program);
  EXPECT_EQ(lineText(d, d.windowFirst), "");
  EXPECT_EQ(lineText(d, d.windowLast), "");
}

TEST_F(DocumentWindowTest, RemovedTextFileGoesToTheErrorTrap) {
  openDocument(numberedLines(2000));
  std::remove("TEST.TXT");
  program.document.topOffset = 1500;
  program.view.redrawLastRow = 24;
  EXPECT_TRUE(runFrom(Step::drawPage));  // ends the program
  EXPECT_EQ(trimmedRow(1), std::string(17, ' ') + "Undefined file not found. Program aborting.");
}

}  // namespace
}  // namespace qv::test
