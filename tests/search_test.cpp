#include <gtest/gtest.h>

#include <random>

#include "browser/search.h"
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

// A long document, searched once as the command does it and once window by window as the
// reloads of the window give it, must end with the same match and the same window.
struct LongCase {
  int lineCount;
  int top;  // the page the search starts from, cursor on row 1
  std::vector<int> needleLines;
  int oddLine = 0;  // a line with bytes that sequential reading treats apart
  std::string oddText = {};
  std::string typed = "needle";
};

class LongSearchTest : public ProgramTest, public ::testing::WithParamInterface<LongCase> {
 protected:
  std::vector<std::string> makeLines(const LongCase& c) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(c.lineCount));
    for (int n = 1; n <= c.lineCount; ++n)
      lines.push_back("text line " + std::to_string(n) + (n % 7 == 0 ? " and more words" : ""));
    for (int n : c.needleLines)
      lines[static_cast<std::size_t>(n - 1)] = "some Needle here " + std::to_string(n);
    if (c.oddLine) lines[static_cast<std::size_t>(c.oddLine - 1)] = c.oddText;
    return lines;
  }
  void openAt(const LongCase& c) {
    openDocument(makeLines(c));
    program.document.lineCheckpoints.clear();
    program.document.topOffset = c.top;
    program.view.cursorRow = 1;
    prepareWindow(program);
  }
};

struct Found {
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// The search loop literally: a reload each time a line after the window is needed.
Found searchWindowByWindow(Program& p) {
  Document& d = p.document;
  for (std::int32_t n = d.topOffset + p.view.cursorRow + 1; n <= d.lineCount; ++n) {
    if (n > d.windowLast) {
      d.topOffset = n + 372;
      reloadWindow(p);
      d.topOffset = n;
    }
    const std::size_t at = upperCase(lineText(d, n)).find(p.searchText);
    if (at != std::string::npos) return Found{n, static_cast<std::int32_t>(at) + 1};
  }
  return Found{};
}

TEST_P(LongSearchTest, EndsWhereTheWindowByWindowSearchEnds) {
  const LongCase c = GetParam();
  openAt(c);
  keys.add(c.typed + "<Enter> ");
  const Step next = searchCommand(program);
  const Document ours = program.document;
  const std::int32_t ourColumn = program.view.cursorColumn;

  openAt(c);
  program.searchText = upperCase(c.typed);
  const Found expected = searchWindowByWindow(program);
  const Document& reference = program.document;

  EXPECT_EQ(next, expected.line ? Step::drawPage : Step::drawPageAtColumnOne);
  EXPECT_EQ(ours.topOffset, expected.line ? expected.line - 1 : c.top);
  if (expected.line) {
    EXPECT_EQ(ourColumn, expected.column);
  }
  EXPECT_EQ(ours.windowFirst, reference.windowFirst);
  EXPECT_EQ(ours.windowLast, reference.windowLast);
  EXPECT_TRUE(ours.windowLines == reference.windowLines);
  // The checkpoints that the scan gathered on its way are where their lines start.
  const std::vector<std::string> lines = makeLines(c);
  std::int64_t start = 0;
  std::size_t checked = 0;
  for (std::size_t n = 1; n <= lines.size() && checked < ours.lineCheckpoints.size(); ++n) {
    if (n > 32766 && (n - 32766) % 4096 == 0) {
      EXPECT_EQ(ours.lineCheckpoints[checked++], start) << "line " << n;
    }
    start += static_cast<std::int64_t>(lines[n - 1].size()) + 2;
  }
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
                      LongCase{40000, 0, {}, 2000, "zebra crossing", "ZEBRA"}),
    numberedBy([](const LongCase& c) {
      std::string name = "top " + std::to_string(c.top) + " of " + std::to_string(c.lineCount) +
                         (c.needleLines.empty() ? " not found" : " at");
      for (const int line : c.needleLines)
        name += " " + std::to_string(line);
      if (c.oddLine) name += " odd line " + std::to_string(c.oddLine);
      return name;
    }));

// Random documents: lines with CRs and LFs alone, NULs, 1Ah and form feeds, the text in
// either case here and there, some of it across the edges of the scan's blocks; every search
// ends where the window-by-window search ends.
TEST_F(LongSearchTest, RandomDocumentsEndWhereTheWindowByWindowSearchEnds) {
  std::mt19937 random(17);
  static const char bytes[] = {'a', 'e', 'n', 'd', 'l', ' ', '\r', '\n', '\0', '\x1A', '\f', 'N'};
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> lines;
    std::size_t size = 0;
    while (lines.size() < 40000) {
      std::string line;
      const auto length = random() % 60;
      for (std::uint32_t i = 0; i < length; ++i)
        line += bytes[random() % sizeof bytes];
      if (random() % 3000 == 0) line.insert(line.size() / 2, random() % 2 ? "nEeDlE" : "NEEDLE");
      // A line across the edge of a 1 MB block of the scan.
      if (size / (1 << 20) != (size + line.size() + 2) / (1 << 20) && random() % 2)
        line = "xxNeedlexx";
      if (!line.empty() && line.back() == '\r') line.back() = 'r';
      if (line.find("\r\n") != std::string::npos) continue;
      size += line.size() + 2;
      lines.push_back(line);
    }
    openDocument(lines);
    program.document.topOffset = static_cast<std::int32_t>(random() % 20000);
    program.view.cursorRow = 1;
    prepareWindow(program);
    const Document before = program.document;
    program.searchText = "NEEDLE";
    const Found expected = searchWindowByWindow(program);
    const Document reference = program.document;

    program.document = before;
    keys.add(expected.line ? "needle<Enter>" : "needle<Enter> ");
    const Step next = searchCommand(program);
    EXPECT_EQ(next, expected.line ? Step::drawPage : Step::drawPageAtColumnOne) << round;
    EXPECT_EQ(program.document.topOffset, expected.line ? expected.line - 1 : before.topOffset)
        << round;
    if (expected.line) {
      EXPECT_EQ(program.view.cursorColumn, expected.column) << round;
    }
    EXPECT_EQ(program.document.windowFirst, reference.windowFirst) << round;
    EXPECT_TRUE(program.document.windowLines == reference.windowLines) << round;
  }
}

class LongDocumentTest : public LongSearchTest {};

TEST_F(LongDocumentTest, AMatchFarBeyondTheWindowIsShownAtTheTop) {
  LongCase c{40000, 0, {35000}};
  openAt(c);
  keys.add("<Down>sneedle<Enter>");
  EXPECT_FALSE(runFrom(Step::drawPageFromTop));
  EXPECT_EQ(trimmedRow(1), "some Needle here 35000");
  EXPECT_EQ(trimmedRow(2), "text line 35001");
  EXPECT_EQ(program.view.cursorColumn, 6);
  EXPECT_EQ(screen.column(), 6);
}

}  // namespace
}  // namespace qv::test
