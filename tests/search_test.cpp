#include <gtest/gtest.h>

#include <random>

#include "browser/search.h"
#include "platform/text/ascii_case.h"
#include "shell/message_line.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

const std::vector<std::string> shortLines = {
    "The catalog of parts",  // 1
    "nothing here",          // 2
    "A CATALOG and a cat",   // 3
    "dog",                   // 4
    "category cat",          // 5
    "concat",                // 6
    "the cat sat",           // 7
    "line 8",                // 8
    "line 9",                // 9
    "line 10",               // 10
};

class SearchTest : public ProgramTest {
 protected:
  void SetUp() override {
    program.colorMonitor = -1;
    openDocument(shortLines);
  }
};

struct SearchCase {
  int cursorRow;
  const char* defaultText;
  const char* typed;
  int expectedLine;  // 0: "String not found. "
  int expectedColumn;
};

class SearchCaseTest : public SearchTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchCaseTest, FindsTheNextLineThatHoldsTheText) {
  const SearchCase c = GetParam();
  program.searchText = c.defaultText;
  program.view.cursorRow = c.cursorRow;
  program.view.cursorColumn = 4;
  keys.add(c.typed);
  keys.add("<Enter> ");
  const Step next = searchCommand(program);
  if (c.expectedLine) {
    EXPECT_EQ(next, Step::drawPage);
    EXPECT_EQ(program.document.topOffset, c.expectedLine - 1);
    EXPECT_EQ(program.view.cursorColumn, c.expectedColumn);
    EXPECT_FALSE(keys.empty());  // no "Press space bar"
  } else {
    EXPECT_EQ(next, Step::drawPageAtColumnOne);
    EXPECT_EQ(program.document.topOffset, 0);
    EXPECT_TRUE(keys.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SearchCaseTest,
    ::testing::Values(SearchCase{1, "", "cat", 3, 3},   // not on the cursor's line; the C
                      SearchCase{3, "", "cat", 5, 1},   // the second match of line 3 is passed
                      SearchCase{2, "", "CaT", 3, 3},   // without regard to case
                      SearchCase{5, "", "cat ", 7, 5},  // a trailing space must be matched
                      SearchCase{3, "CAT", "", 5, 1},   // Enter takes the default
                      SearchCase{3, "DOG", "cat", 5, 1}, SearchCase{1, "", " cat", 3, 2},
                      SearchCase{7, "", "cat", 0, 0},    // only earlier lines hold it
                      SearchCase{10, "", "line", 0, 0},  // the cursor on the last line
                      SearchCase{4, "", "catalogue", 0, 0}),
    numberedBy([](const SearchCase& c) {
      return "row " + std::to_string(c.cursorRow) + " default " + c.defaultText + " typed " +
             c.typed;
    }));

TEST_F(SearchTest, ThePromptShowsTheDefaultInTheMessageColours) {
  program.searchText = "CAT";
  program.mousePresent = -1;
  mouse.calls.clear();
  EXPECT_THROW(searchCommand(program), ScriptExhausted);
  EXPECT_EQ(trimmedRow(25), "Word or phrase to search for (default=CAT)?");
  EXPECT_EQ(attributeAt(25, 1), makeAttribute(13, 0));
  EXPECT_EQ(attributeAt(25, 39), makeAttribute(14, 0));  // the C of CAT
  EXPECT_EQ(attributeAt(25, 42), makeAttribute(13, 0));  // ")"
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 45);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(mouse.calls, std::vector<int>{5});
}

TEST_F(SearchTest, ALongDefaultIsShownCutShortAndLeavesRoomToType) {
  struct Case {
    std::string defaultText;
    std::string prompt;
  };
  const Case cases[] = {
      {"LINE FORTY THOUSAND", "Word or phrase to search for (default=LINE FORTY THOUSAND)? "},
      {std::string(30, 'D'),
       "Word or phrase to search for (default=" + std::string(16, 'D') + "...)? "},
      {std::string(200, 'E'),
       "Word or phrase to search for (default=" + std::string(16, 'E') + "...)? "},
  };
  const std::string typed = "the catalog of parts, all of them";
  for (const Case& c : cases) {
    program.searchText = c.defaultText;
    keys.add(typed);
    EXPECT_THROW(searchCommand(program), ScriptExhausted);
    EXPECT_EQ(row(25).substr(0, c.prompt.size()), c.prompt);
    EXPECT_EQ(row(25).substr(c.prompt.size()),
              typed.substr(typed.size() - (79 - c.prompt.size())) + " ");
    keys.add(typed + "<Enter> ");
    searchCommand(program);
    EXPECT_EQ(program.searchText, upperCase(typed));
    // Enter alone takes the whole default.
    program.searchText = c.defaultText;
    keys.add("<Enter> ");
    searchCommand(program);
    EXPECT_EQ(program.searchText, c.defaultText);
  }
}

TEST_F(SearchTest, NothingTypedAndNoDefaultAsksAgain) {
  keys.add("<Enter>cat<Enter>");
  EXPECT_EQ(searchCommand(program), Step::drawPage);
  EXPECT_EQ(program.document.topOffset, 2);
  EXPECT_EQ(program.searchText, "CAT");
}

TEST_F(SearchTest, AMatchIsShownAtTheTopWithTheCursorOnIt) {
  keys.add("<Down><Down><Right><Right><Right>Scat<Enter>");
  EXPECT_FALSE(runFrom(Step::drawPageFromTop));
  EXPECT_EQ(trimmedRow(1), "category cat");
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(trimmedRow(25), commandBar);
  keys.add("S<Enter>");  // the next one with the default
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(trimmedRow(1), "concat");
  EXPECT_EQ(program.view.cursorColumn, 4);
}

TEST_F(SearchTest, StringNotFoundShowsTheSamePageAfterwards) {
  openDocument([] {
    std::vector<std::string> lines;
    for (int n = 1; n <= 60; ++n)
      lines.push_back("row " + std::to_string(n));
    return lines;
  }());
  program.mousePresent = -1;
  program.document.topOffset = 20;
  keys.add("<Down><Down><Right>swhale<Enter>");
  EXPECT_FALSE(runFrom(Step::drawPage));
  EXPECT_EQ(trimmedRow(25).substr(trimmedRow(25).find_first_not_of(' ')),
            "String not found. Press space bar to continue.");
  program.document.topOffset = 20;
  keys.add("<Down><Down><Right>swhale<Enter> ");
  EXPECT_FALSE(runFrom(Step::drawPage));
  EXPECT_EQ(program.document.topOffset, 20);
  EXPECT_EQ(trimmedRow(1), "row 21");
  EXPECT_EQ(trimmedRow(25), commandBar);
  EXPECT_EQ(program.view.cursorRow, 1);
  EXPECT_EQ(program.view.cursorColumn, 1);
  EXPECT_EQ(program.searchText, "WHALE");
}

// What a search must end with, worked out from the lines alone, with nothing of the program's
// reading, cutting, reloading or case folding: the first line after the cursor's that holds
// the text (a to z matched without regard to case), and the window that the reloads of a
// window-by-window search leave. That search reloads at each line past the window it needs, and
// a reload there holds the two lines before it and 747 after it, pushed back from the end.
struct Expected {
  std::int32_t line = 0;  // 0: not found
  std::int32_t column = 0;
  std::int32_t windowFirst = 0;
  std::int32_t windowLast = 0;
};

std::string capitals(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

Expected expectedSearch(const std::vector<std::string>& lines, std::int32_t cursorLine,
                        std::int32_t windowFirst, std::int32_t windowLast,
                        const std::string& typed) {
  const auto count = static_cast<std::int32_t>(lines.size());
  const std::string text = capitals(typed);
  Expected e{0, 0, windowFirst, windowLast};
  for (std::int32_t n = cursorLine + 1; n <= count; ++n) {
    if (n > e.windowLast) {
      e.windowFirst = std::max(1, n - 2);
      e.windowLast = std::min(count, e.windowFirst + 749);
      e.windowFirst = std::max(1, std::min(e.windowFirst, e.windowLast - 749));
    }
    const std::size_t at = capitals(lines[static_cast<std::size_t>(n - 1)]).find(text);
    if (at != std::string::npos) {
      e.line = n;
      e.column = static_cast<std::int32_t>(at) + 1;
      return e;
    }
  }
  return e;
}

// A long document searched as the command does it, from the page at `top` with the cursor on
// `cursorRow`, which the window holds; it must end with the match and the window expected.
struct LongCase {
  int lineCount;
  int top;
  std::vector<int> needleLines;
  int oddLine = 0;  // a line with bytes that sequential reading treats apart
  std::string oddText = {};
  std::string typed = "needle";
  int cursorRow = 1;
  bool windowEndsAtCursor = false;  // else the window is where the page needs it
};

class LongSearchTest : public ProgramTest, public ::testing::WithParamInterface<LongCase> {
 protected:
  static std::vector<std::string> makeLines(const LongCase& c) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(c.lineCount));
    for (int n = 1; n <= c.lineCount; ++n)
      lines.push_back("text line " + std::to_string(n) + (n % 7 == 0 ? " and more words" : ""));
    for (int n : c.needleLines)
      lines[static_cast<std::size_t>(n - 1)] = "some Needle here " + std::to_string(n);
    if (c.oddLine) lines[static_cast<std::size_t>(c.oddLine - 1)] = c.oddText;
    return lines;
  }
  void openAt(const std::vector<std::string>& lines, const LongCase& c) {
    openDocument(lines);
    Document& d = program.document;
    d.lineCheckpoints.clear();
    if (c.windowEndsAtCursor) {
      d.topOffset = c.top + c.cursorRow - Document::windowCapacity / 2;
      prepareWindow(program);
    }
    d.topOffset = c.top;
    program.view.cursorRow = c.cursorRow;
    prepareWindow(program);
    if (c.windowEndsAtCursor) {
      ASSERT_EQ(d.windowLast, c.top + c.cursorRow);
    }
  }
  // Searches for `typed` as the command does and checks where it ends.
  void expectSearchEndsAsExpected(const std::vector<std::string>& lines, const LongCase& c) {
    openAt(lines, c);
    const Document& d = program.document;
    const Expected expected =
        expectedSearch(lines, c.top + c.cursorRow, d.windowFirst, d.windowLast, c.typed);
    keys.add(c.typed + (expected.line ? "<Enter>" : "<Enter> "));
    const Step next = searchCommand(program);
    EXPECT_TRUE(keys.empty());  // " " only for "String not found"
    EXPECT_EQ(next, expected.line ? Step::drawPage : Step::drawPageAtColumnOne);
    EXPECT_EQ(d.topOffset, expected.line ? expected.line - 1 : c.top);
    if (expected.line) {
      EXPECT_EQ(program.view.cursorColumn, expected.column);
    }
    ASSERT_EQ(d.windowFirst, expected.windowFirst);
    ASSERT_EQ(d.windowLast, expected.windowLast);
    for (std::int32_t slot = 1; slot <= Document::windowCapacity; ++slot) {
      const std::int32_t n = d.windowFirst + slot - 1;
      ASSERT_EQ(d.windowLines[static_cast<std::size_t>(slot - 1)],
                n <= d.windowLast ? lines[static_cast<std::size_t>(n - 1)] : "")
          << "line " << n;
    }
    // The checkpoints that the scan gathered on its way are where their lines start.
    std::int64_t start = 0;
    std::size_t checked = 0;
    for (std::size_t n = 1; n <= lines.size() && checked < d.lineCheckpoints.size(); ++n) {
      if (n > 32766 && (n - 32766) % 4096 == 0) {
        EXPECT_EQ(d.lineCheckpoints[checked++], start) << "line " << n;
      }
      start += static_cast<std::int64_t>(lines[n - 1].size()) + 2;
    }
  }
};

TEST_P(LongSearchTest, EndsWithTheMatchAndTheWindowExpected) {
  expectSearchEndsAsExpected(makeLines(GetParam()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    FarBeyondTheWindow, LongSearchTest,
    ::testing::Values(LongCase{40000, 0, {751}}, LongCase{40000, 0, {1498}},
                      LongCase{40000, 0, {1499}}, LongCase{40000, 0, {20000, 30000}},
                      LongCase{40000, 0, {32766}}, LongCase{40000, 0, {32767}},
                      LongCase{40000, 0, {35000}}, LongCase{40000, 0, {39990}},
                      LongCase{40000, 0, {40000}}, LongCase{40000, 0, {}},  // not found
                      LongCase{40000, 33000, {36000}}, LongCase{40000, 33000, {}},
                      LongCase{1000, 0, {999}}, LongCase{1000, 700, {}},
                      LongCase{40000, 0, {100, 36000}},
                      // A NUL, a CR without LF and 1Ah are characters of their lines, as
                      // the loader cuts them: no word is found across a NUL.
                      LongCase{40000, 0, {}, 36000, std::string("nee\0dle", 7)},
                      LongCase{40000, 0, {38000}, 20000, std::string("a\0b", 3)},
                      LongCase{40000, 0, {37000}, 2000, "one\rtwo"},
                      LongCase{40000, 0, {5000}, 4000, "end\x1A here"},
                      // The last letter of the alphabet is folded too, in the text and in the line.
                      LongCase{40000, 0, {}, 36000, "a lazy fox", "lazy"},
                      LongCase{40000, 0, {}, 2000, "zebra crossing", "ZEBRA"},
                      // The cursor on row 24 on the window's last line: the search begins after
                      // the window, and never finds the cursor's own line, also where the scan
                      // begins at a line before it (past the line-position table).
                      LongCase{.lineCount = 40000,
                               .top = 33351,
                               .needleLines = {33375, 36000},
                               .cursorRow = 24,
                               .windowEndsAtCursor = true},
                      LongCase{.lineCount = 40000,
                               .top = 33351,
                               .needleLines = {33375},
                               .cursorRow = 24,
                               .windowEndsAtCursor = true},
                      LongCase{.lineCount = 40000,
                               .top = 37986,
                               .needleLines = {38010, 39000},
                               .cursorRow = 24,
                               .windowEndsAtCursor = true},
                      LongCase{.lineCount = 40000,
                               .top = 19976,
                               .needleLines = {20000},
                               .cursorRow = 24,
                               .windowEndsAtCursor = true}),
    numberedBy([](const LongCase& c) {
      std::string name = "top " + std::to_string(c.top) + " of " + std::to_string(c.lineCount) +
                         (c.needleLines.empty() ? " not found" : " at");
      for (const int line : c.needleLines)
        name += " " + std::to_string(line);
      if (c.oddLine) name += " odd line " + std::to_string(c.oddLine);
      if (c.cursorRow != 1) name += " cursor on row " + std::to_string(c.cursorRow);
      return name;
    }));

// The scan reads the text after the window in blocks (searchBlockBytes) from the first line
// after it; a word that begins 1 to 5 bytes before the end of the first block lies across the
// edge. Lines of 50 bytes.
TEST_F(LongSearchTest, AWordAcrossTheEdgeOfAScanBlockIsFound) {
  const std::int64_t scanStart = 750 * 50;
  const std::int64_t edge = scanStart + static_cast<std::int64_t>(searchBlockBytes);
  const auto edgeLine = static_cast<std::size_t>(edge / 50);  // 0-based
  const auto inLine = static_cast<std::size_t>(edge % 50);
  std::vector<std::string> lines;
  for (int n = 1; n <= 22000; ++n) {
    std::string line = "line " + std::to_string(n) + " ";
    line.resize(48, 'x');
    lines.push_back(line);
  }
  const std::string plain = lines[edgeLine];
  for (std::size_t before = 1; before <= 5; ++before) {
    SCOPED_TRACE("the word begins " + std::to_string(before) + " bytes before the edge");
    lines[edgeLine] = plain;
    lines[edgeLine].replace(inLine - before, 6, "NEEDLE");
    expectSearchEndsAsExpected(lines, LongCase{22000, 0, {}});
    ASSERT_EQ(program.document.topOffset, static_cast<std::int32_t>(edgeLine));
  }
}

// Random documents: lines with CRs and LFs alone, NULs, 1Ah and form feeds, the text in
// either case here and there, some of it across the edges of the scan's blocks; every search
// ends with the match and the window expected.
TEST_F(LongSearchTest, RandomDocumentsEndWithTheMatchAndTheWindowExpected) {
  std::mt19937 random(17);
  static const char bytes[] = {'a', 'e', 'n', 'd', 'l', ' ', '\r', '\n', '\0', '\x1A', '\f', 'N'};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> lines;
    std::size_t size = 0;
    while (lines.size() < 40000) {
      std::string line;
      const auto length = random() % 60;
      for (std::uint32_t i = 0; i < length; ++i)
        line += bytes[random() % sizeof bytes];
      if (random() % 3000 == 0) line.insert(line.size() / 2, random() % 2 ? "nEeDlE" : "NEEDLE");
      // A line across an edge of 64 KB, and so of every block of the scan (a multiple of
      // it): the word, or the CR LF, on both sides of it.
      if (size / (1 << 16) != (size + line.size() + 2) / (1 << 16)) {
        const auto edge = (size + line.size() + 2) / (1 << 16) * (1 << 16) - size;
        line = random() % 2 ? "xxNeedlexx" : std::string(edge - 1, 'e');
      }
      if (!line.empty() && line.back() == '\r') line.back() = 'r';
      if (line.find("\r\n") != std::string::npos) continue;
      size += line.size() + 2;
      lines.push_back(line);
    }
    LongCase c{40000, static_cast<int>(random() % 20000), {}};
    expectSearchEndsAsExpected(lines, c);
  }
}

// The second and third blocks, and a CR LF pair split by an edge: a line whose CR is the last
// byte of a block or close to it, or whose word begins around the edge, ends the search as
// expected.
TEST_F(LongSearchTest, AWordOrALineEndAcrossTheEdgeOfALaterScanBlock) {
  for (const std::size_t block : {1, 2}) {
    for (int shift = -8; shift <= 2; ++shift) {
      for (const bool lineEnd : {false, true}) {
        SCOPED_TRACE("block " + std::to_string(block) + ", shift " + std::to_string(shift) +
                     (lineEnd ? ", the CR there" : ", the word there"));
        std::vector<std::string> lines = numberedLines(750);
        std::size_t size = 0;  // the scan begins at line 751
        for (const std::string& line : lines)
          size += line.size() + 2;
        const std::size_t place = size + block * searchBlockBytes + shift;
        while (size + 62 + 10 < place) {
          lines.push_back(std::string(60, 'e'));
          size += 62;
        }
        if (lineEnd) {
          lines.push_back(std::string(place - size, 'e'));
          lines.push_back("then Needle");
        } else {
          lines.push_back(std::string(place - size, 'e') + "Needle here");
        }
        for (int n = 0; n < 800; ++n)
          lines.push_back("text after");
        expectSearchEndsAsExpected(lines, LongCase{static_cast<int>(lines.size()), 0, {}});
      }
    }
  }
}

class LongDocumentTest : public LongSearchTest {};

TEST_F(LongDocumentTest, AMatchFarBeyondTheWindowIsShownAtTheTop) {
  LongCase c{40000, 0, {35000}};
  openAt(makeLines(c), c);
  keys.add("<Down>sneedle<Enter>");
  EXPECT_FALSE(runFrom(Step::drawPageFromTop));
  EXPECT_EQ(trimmedRow(1), "some Needle here 35000");
  EXPECT_EQ(trimmedRow(2), "text line 35001");
  EXPECT_EQ(program.view.cursorColumn, 6);
  EXPECT_EQ(screen.column(), 6);
}

}  // namespace
}  // namespace qv::test
