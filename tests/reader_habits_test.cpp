// Habits of terminal readers that the command loop serves where the command bar leaves keys
// free: Space, "/" and "n" as in less, the mouse wheel, and the help screen of F1 and "?".
#include <gtest/gtest.h>

#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class ReaderHabitsTest : public ProgramTest {
 protected:
  // A document of `count` lines, "find me" on lines 30, 60 and 90, drawn at `top`.
  void showDocument(int count, int top) {
    std::vector<std::string> lines = numberedLines(count);
    for (int n : {30, 60, 90})
      if (n <= count) lines[static_cast<std::size_t>(n - 1)] = "find me " + std::to_string(n);
    openDocument(lines, {Link{1, 1, 4, 49}});
    program.view.legendText = commandBar;
    program.view.commandBarText = commandBar;
    program.document.topOffset = top;
    runToCommandLoop(Step::drawPage);
  }
  // Runs the keys from the command loop until the script is used up.
  void press(const std::string& script) {
    keys.add(script);
    runToCommandLoop(Step::waitForCommand);
  }
  int top() const { return program.document.topOffset; }
  // The page at `top`, the cursor at row 7, column 12.
  void showPageWithCursor(int top) {
    showDocument(100, top);
    program.view.cursorRow = 7;
    program.view.cursorColumn = 12;
    runToCommandLoop(Step::placeCursor);
  }
  const std::string notFound =
      std::string(16, ' ') + "String not found. Press space bar to continue.";
};

TEST_F(ReaderHabitsTest, SpacePagesDownAsPageDownDoes) {
  struct Case {
    int lines;
    int top;
    int expectedTop;
  };
  const Case cases[] = {{100, 0, 23}, {100, 60, 76}, {100, 76, 76}, {10, 0, 0}};
  for (const Case& c : cases) {
    for (const char* key : {" ", "<PgDn>"}) {
      showDocument(c.lines, c.top);
      press(key);
      EXPECT_EQ(top(), c.expectedTop) << key << " from " << c.top << " of " << c.lines;
    }
  }
}

TEST_F(ReaderHabitsTest, SlashAsksForASearchAsSDoes) {
  showDocument(100, 0);
  keys.add("/");
  runToCommandLoop(Step::waitForCommand);
  EXPECT_EQ(trimmedRow(25), "Word or phrase to search for?");
  showDocument(100, 0);
  press("/find me<Enter>");
  EXPECT_EQ(top(), 29);
  EXPECT_EQ(trimmedRow(1), "find me 30");
  EXPECT_EQ(program.searchText, "FIND ME");
}

TEST_F(ReaderHabitsTest, NSearchesAgainFromTheCursorWithoutAsking) {
  showDocument(100, 0);
  press("sfind<Enter>");
  EXPECT_EQ(top(), 29);
  press("n");
  EXPECT_EQ(top(), 59);
  EXPECT_EQ(trimmedRow(1), "find me 60");
  EXPECT_EQ(trimmedRow(25), commandBar) << "no prompt";
  press("n");
  EXPECT_EQ(top(), 89);
  // No more: as S says it, and the page stays where it was.
  keys.add("n");
  runToCommandLoop(Step::waitForCommand);
  EXPECT_EQ(trimmedRow(25), notFound);
  showDocument(100, 89);
  press("n ");
  EXPECT_EQ(top(), 89);
  EXPECT_EQ(trimmedRow(1), "find me 90");
}

TEST_F(ReaderHabitsTest, NBeforeAnySearchSaysStringNotFound) {
  showDocument(100, 10);
  keys.add("n");
  runToCommandLoop(Step::waitForCommand);
  EXPECT_EQ(trimmedRow(25), notFound);
  showDocument(100, 10);
  press("n ");
  EXPECT_EQ(top(), 10);
  EXPECT_EQ(trimmedRow(25), commandBar);
}

TEST_F(ReaderHabitsTest, TheCommandLettersKeepTheirMeaning) {
  showDocument(100, 0);
  press("N");  // not "n": no search
  EXPECT_EQ(trimmedRow(25), commandBar);
  keys.add("s");
  runToCommandLoop(Step::waitForCommand);
  EXPECT_EQ(trimmedRow(25), "Word or phrase to search for?");
}

TEST_F(ReaderHabitsTest, TheWheelScrollsThreeLinesANotch) {
  struct Case {
    int top;
    const char* script;
    int expectedTop;
  };
  const Case cases[] = {
      {10, "<wheel:1>", 13}, {10, "<wheel:-1>", 7}, {10, "<wheel:2>", 16},
      {1, "<wheel:-1>", 0},  {75, "<wheel:1>", 76}, {10, "<wheel:1><wheel:1><wheel:-1>", 13},
  };
  for (const Case& c : cases) {
    showDocument(100, c.top);
    program.mousePresent = -1;
    program.view.cursorRow = 5;
    press(c.script);
    EXPECT_EQ(top(), c.expectedTop) << c.script << " from " << c.top;
    EXPECT_EQ(program.view.cursorRow, 5) << "the cursor stays on its row";
    EXPECT_EQ(trimmedRow(1), "line " + std::to_string(c.expectedTop + 1));
    EXPECT_EQ(trimmedRow(24), "line " + std::to_string(c.expectedTop + 24));
    EXPECT_EQ(program.view.wheelLines, 0);
  }
}

TEST_F(ReaderHabitsTest, HelpShowsEveryKeyAndReturnsToTheSamePageUnchanged) {
  for (const char* key : {"<0,59>", "?"}) {
    SCOPED_TRACE(key);
    showPageWithCursor(40);
    keys.add(key);
    runToCommandLoop(Step::waitForCommand);  // ends in the wait for a key
    EXPECT_EQ(trimmedRow(2), std::string(22, ' ') + "Quorvane Generator: keys and mouse");
    std::string all;
    for (int r = 1; r <= 25; ++r)
      all += row(r);
    for (const char* text :
         {"PgDn  Space", "Jump", "Back", "S  /", "search again", "Mark", "Unmark", "Disk", "Load",
          "Quit", "F1  ?", "Ctrl+Z", "wheel", "Press any key to return to the page."})
      EXPECT_NE(all.find(text), std::string::npos) << text;
    // The keys in the link colours, their actions in the normal colours.
    EXPECT_EQ(attributeAt(4, 3),
              makeAttribute(program.colors.linkForeground, program.colors.linkBackground));
    EXPECT_EQ(attributeAt(4, 25),
              makeAttribute(program.colors.normalForeground, program.colors.normalBackground));
    showPageWithCursor(40);
    const TextScreen::Contents page = screen.contents();
    press(std::string(key) + "x");
    for (int r = 1; r <= TextScreen::rows; ++r)
      for (int c = 1; c <= TextScreen::columns; ++c) {
        ASSERT_EQ(screen.at(r, c).character, page.cells[(r - 1) * 80 + c - 1].character) << r;
        ASSERT_EQ(screen.at(r, c).attribute, page.cells[(r - 1) * 80 + c - 1].attribute) << r;
      }
    EXPECT_EQ(screen.row(), 7);
    EXPECT_EQ(screen.column(), 12);
    EXPECT_TRUE(waitingForCommand());
    EXPECT_EQ(top(), 40);
    EXPECT_EQ(program.document.documentChanged, 0);
    EXPECT_EQ(program.view.cursorColumn, 12);
  }
}

}  // namespace
}  // namespace qv::test
