/*
 * Drives the command loop with scripted keys and mouse reads against a model screen, then compares
 * the step handed over, the reading position, the cursor and the rows shown. The fixture draws a
 * page first, so that a test starts from a known top line. stepFor runs just the waiting step and
 * shows which step a key or click selects, while runFrom carries on through the following steps
 * until the script is used up or the program ends. In the single-step tests a ScriptExhausted
 * exception is a result too: the loop read the whole script and found no command in it.
 */
#include <gtest/gtest.h>

#include "browser/command_loop.h"
#include "shell/message_line.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class CommandLoopTest : public ProgramTest {
 protected:
  // Opens a document of `lines` numbered lines and draws the page at `top` as the drawer does.
  void showDocument(int lines, int top) {
    openDocument(numberedLines(lines));
    program.document.topOffset = top;
    // Each step names the next one, so this follows the drawing steps until they ask for the
    // cursor to be placed. That step is not run here: a test can still set the cursor in the view
    // and start from placeCursor itself.
    for (Step step = Step::drawPage; step != Step::placeCursor;)
      step = run(program, step);
  }
  // The step that the loop hands over to for the keys of the script.
  Step stepFor(const std::string& script) {
    // The script must hold a command. Keys that the loop ignores are read until none is left, and
    // the call then ends in ScriptExhausted instead of returning a step.
    keys.add(script);
    return run(program, Step::waitForCommand);
  }
};

struct PagingCase {
  int lines;
  int top;
  const char* keys;
  int expectedTop;
  bool redrawn;  // the page was drawn again (the cursor went to column 1)
};

class PagingTest : public CommandLoopTest, public ::testing::WithParamInterface<PagingCase> {};

// Pages through a numbered document and reads from row 1 whether the screen followed topOffset.
TEST_P(PagingTest, MovesTheReadingPosition) {
  const PagingCase c = GetParam();
  showDocument(c.lines, c.top);
  // Any column but 1 would do: a page drawn again puts the cursor in column 1, so a 5 that is
  // still there shows that nothing was drawn.
  program.view.cursorColumn = 5;
  keys.add(c.keys);
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(program.document.topOffset, c.expectedTop);
  EXPECT_EQ(program.view.cursorColumn, c.redrawn ? 1 : 5);
  EXPECT_EQ(trimmedRow(1), "line " + std::to_string(c.expectedTop + 1));
  EXPECT_EQ(trimmedRow(25), commandBar);
}

// A page step is 23 lines, which keeps one line of the old page in view, and the largest top is
// the number of lines less 24, but at least 0. From 69 of 100, 69 + 23 = 92 is cut to 76. With 24
// lines nothing can move, with 25 the top can only go to 1. Home and End draw the page even where
// the top stays, PgUp and PgDn do not.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, PagingTest,
    ::testing::Values(
        PagingCase{100, 0, "<PgDn>", 23, true}, PagingCase{100, 23, "<PgDn>", 46, true},
        PagingCase{100, 46, "<PgDn>", 69, true},
        PagingCase{100, 69, "<PgDn>", 76, true},  // line 100 on row 24
        PagingCase{100, 76, "<PgDn>", 76, false},
        PagingCase{100, 0, "<PgDn><PgDn><PgDn><PgDn><PgDn>", 76, true},
        PagingCase{100, 0, "<End>", 76, true}, PagingCase{100, 0, "<C-End>", 76, true},
        PagingCase{100, 50, "<Home>", 0, true}, PagingCase{100, 50, "<C-Home>", 0, true},
        PagingCase{100, 0, "<Home>", 0, true},  // also when at the top already
        PagingCase{100, 10, "<PgUp>", 0, true}, PagingCase{100, 50, "<PgUp>", 27, true},
        PagingCase{100, 0, "<PgUp>", 0, false}, PagingCase{10, 0, "<PgDn>", 0, false},
        PagingCase{10, 0, "<C-PgDn>", 0, false}, PagingCase{10, 0, "<End>", 0, true},
        PagingCase{24, 0, "<PgDn>", 0, false}, PagingCase{25, 0, "<PgDn>", 1, true}),
    namedBy([](const PagingCase& c) {
      // The keys, the top and the length together tell the cases apart; GoogleTest needs a
      // different name for each case of a suite.
      return std::string(c.keys) + " from " + std::to_string(c.top) + " of " +
             std::to_string(c.lines);
    }));

struct CursorCase {
  int lines;
  int top;
  int row;
  int column;
  const char* keys;
  int expectedTop;
  int expectedRow;
  int expectedColumn;
};

class CursorKeyTest : public CommandLoopTest, public ::testing::WithParamInterface<CursorCase> {};

// A cursor key moves within the rows, and scrolls only from the edge row in its direction. The
// view and the model screen must agree on the cursor afterwards.
TEST_P(CursorKeyTest, MovesTheCursorOrScrolls) {
  const CursorCase c = GetParam();
  showDocument(c.lines, c.top);
  // Set after the page is drawn, so that the drawing cannot change the starting place.
  program.view.cursorRow = c.row;
  program.view.cursorColumn = c.column;
  keys.add(c.keys);
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(program.document.topOffset, c.expectedTop);
  EXPECT_EQ(program.view.cursorRow, c.expectedRow);
  EXPECT_EQ(program.view.cursorColumn, c.expectedColumn);
  EXPECT_EQ(screen.row(), c.expectedRow);
  EXPECT_EQ(screen.column(), c.expectedColumn);
  EXPECT_EQ(screen.cursorShape(), CursorShape::block);
  // Stops at the last line of a short document: with 10 lines from top 0, rows 11 to 24 are not
  // compared.
  for (int r = 1; r <= 24 && c.expectedTop + r <= c.lines; ++r)
    ASSERT_EQ(trimmedRow(r), "line " + std::to_string(c.expectedTop + r)) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CursorKeyTest,
    ::testing::Values(CursorCase{10, 0, 10, 3, "<Down>", 0, 10, 3},     // the last line
                      CursorCase{100, 76, 24, 3, "<Down>", 76, 24, 3},  // the last line on row 24
                      CursorCase{100, 0, 24, 3, "<Down>", 1, 24, 3},    // scrolls one line
                      CursorCase{100, 0, 5, 3, "<Down>", 0, 6, 3},
                      CursorCase{100, 0, 1, 3, "<Up>", 0, 1, 3},   // the top of the document
                      CursorCase{100, 10, 1, 3, "<Up>", 9, 1, 3},  // scrolls one line
                      CursorCase{100, 10, 5, 3, "<Up>", 10, 4, 3},
                      CursorCase{100, 0, 5, 1, "<Left>", 0, 5, 80},
                      CursorCase{100, 0, 5, 80, "<Right>", 0, 5, 1},
                      CursorCase{100, 0, 5, 7, "<Left><Left><Right>", 0, 5, 6},
                      CursorCase{100, 10, 5, 7, "<C-PgUp>", 9, 5, 7},
                      CursorCase{100, 10, 5, 7, "<C-PgDn>", 11, 5, 7},
                      CursorCase{100, 0, 5, 7, "<C-PgUp>", 0, 5, 7},
                      CursorCase{100, 76, 5, 7, "<C-PgDn>", 76, 5, 7}),
    namedBy([](const CursorCase& c) {
      // Row and column belong in the name: Down from 0 of 100 occurs both at 24,3 and at 5,3.
      return std::string(c.keys) + " at " + std::to_string(c.row) + "," + std::to_string(c.column) +
             " from " + std::to_string(c.top) + " of " + std::to_string(c.lines);
    }));

TEST_F(CommandLoopTest, OneLineScrollsMoveRowsOneToTwentyFourAndDrawOneRow) {
  program.colors = ColorScheme{14, 1, 0, 7};
  showDocument(100, 10);
  // The message stands in for the command bar, so a row 25 that was drawn again or scrolled along
  // would no longer hold it.
  showMessage(program, "kept");
  keys.add("<C-PgUp>");
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(trimmedRow(1), "line 10");
  // Column 80 lies beyond the short text, so its colour is the one the scroll filled the new row
  // with.
  EXPECT_EQ(attributeAt(1, 80), makeAttribute(14, 1));  // the emptied row in the normal colours
  EXPECT_EQ(trimmedRow(24), "line 33");
  // find counts from 0: the four letters start in column 38.
  EXPECT_EQ(trimmedRow(25).find("kept"), 37u);  // row 25 neither moved nor drawn again
  keys.add("<C-PgDn><C-PgDn>");
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(trimmedRow(1), "line 12");
  EXPECT_EQ(trimmedRow(24), "line 35");
  EXPECT_EQ(attributeAt(24, 80), makeAttribute(14, 1));
  EXPECT_EQ(trimmedRow(25).find("kept"), 37u);
  // After one-line scrolls the range to draw again must read as the whole text area, rows 1 to 24.
  EXPECT_EQ(program.view.redrawFirstRow, 1);
  EXPECT_EQ(program.view.redrawLastRow, 24);
}

struct CommandCase {
  char letter;
  Step step;
};

class CommandKeyTest : public CommandLoopTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandKeyTest, EveryFormGivesTheCommand) {
  const CommandCase c = GetParam();
  showDocument(100, 0);
  const char lower = static_cast<char>(c.letter - 'A' + 'a');
  // The Ctrl form keeps the low five bits of the letter: L is 0x4C, which gives 0x0C. The loop
  // must pass on the key as it was typed, not turned into the capital letter.
  const std::vector<std::pair<std::string, Key>> forms = {
      {std::string(1, c.letter), charKey(c.letter)},
      {std::string(1, lower), charKey(lower)},
      {std::string("<A-") + lower + ">", extendedKey(altScanCode(c.letter))},
      {std::string("<C-") + lower + ">", charKey(static_cast<char>(c.letter & 0x1F))},
  };
  for (const auto& [script, key] : forms) {
    // Otherwise the key left by the form before could pass for this one.
    program.commandKey.reset();
    if (c.letter == 'M' && script == "<C-m>") {
      // Ctrl+M is the Enter key, which the loop ignores.
      EXPECT_THROW(stepFor(script), ScriptExhausted);
      continue;
    }
    EXPECT_EQ(stepFor(script), c.step) << script;
    // Stops here when there is no key, since the next line reads the optional.
    ASSERT_TRUE(program.commandKey.has_value()) << script;
    EXPECT_EQ(*program.commandKey, key) << script;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllCommands, CommandKeyTest,
    ::testing::Values(CommandCase{'L', Step::loadCommand}, CommandCase{'D', Step::diskCommand},
                      CommandCase{'M', Step::markCommand}, CommandCase{'J', Step::jumpCommand},
                      CommandCase{'B', Step::backCommand}, CommandCase{'U', Step::unmarkCommand},
                      CommandCase{'Q', Step::quitProgram}, CommandCase{'S', Step::searchCommand}),
    namedBy([](const CommandCase& c) { return std::string(1, c.letter); }));

TEST_F(CommandLoopTest, EnterAndOtherKeysDoNothing) {
  showDocument(100, 10);
  program.view.cursorRow = 3;
  program.view.cursorColumn = 4;
  // All are tried on one page, so a key that moved anything would also show in the checks of the
  // keys after it.
  for (const char* script : {"<Enter>", "x", "<Ins>", "<Esc>", "<A-x>", "<C-x>", "<none>"}) {
    EXPECT_THROW(stepFor(script), ScriptExhausted) << script;
    EXPECT_EQ(program.document.topOffset, 10);
    EXPECT_EQ(program.view.cursorRow, 3);
    EXPECT_EQ(program.view.cursorColumn, 4);
  }
}

TEST_F(CommandLoopTest, EscapeCancelsAPendingMark) {
  showDocument(100, 0);
  Document& d = program.document;
  // The unfinished mark is already counted as a link. Escape has to take it out again, go back
  // from line offset 50 to the saved 10, and leave the document unchanged.
  d.links[0] = Link{3, 1, 4, 0};
  d.linkCount = 1;
  program.view.markPending = 1;
  program.view.markSavedTopOffset = 10;
  program.view.legendText = "Move cursor to destination line and press <M>.";
  d.topOffset = 50;
  keys.add("<Esc>");
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(program.view.markPending, 0);
  EXPECT_EQ(d.linkCount, 0);
  EXPECT_EQ(d.topOffset, 10);
  EXPECT_EQ(d.documentChanged, 0);
  EXPECT_EQ(program.view.legendText, commandBar);
  EXPECT_EQ(trimmedRow(1), "line 11");
  EXPECT_EQ(trimmedRow(25), commandBar);
}

struct ClickCase {
  const char* click;
  Step step;  // Step::endProgram: the click is ignored and the loop goes on polling
  int expectedTop;
};

class MouseCommandTest : public CommandLoopTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(MouseCommandTest, ActsOnTheWordUnderThePointer) {
  const ClickCase c = GetParam();
  showDocument(100, 30);
  program.mousePresent = -1;
  program.commandKey = charKey('J');
  // An ignored click hands over to no step, so the loop polls on until the script runs out.
  if (c.step == Step::endProgram) {
    EXPECT_THROW(stepFor(c.click), ScriptExhausted);
  } else {
    EXPECT_EQ(stepFor(c.click), c.step);
  }
  EXPECT_EQ(program.document.topOffset, c.expectedTop);
}

// Starting at 30, a left click on an arrow moves a page, to 30 - 23 = 7 or 30 + 23 = 53. A right
// click there leaves the top at 30, because the step it hands over to does the scrolling. Either
// button works for the top (0) and the end (76). Columns 5, 70 and 74 are gaps between words.
INSTANTIATE_TEST_SUITE_P(
    CommandBarAndText, MouseCommandTest,
    ::testing::Values(ClickCase{"<click:L@1,25>", Step::drawPageAtColumnOne, 7},
                      ClickCase{"<click:L@4,25>", Step::drawPageAtColumnOne, 7},
                      ClickCase{"<click:R@1,25>", Step::scrollUpOneLine, 30},
                      ClickCase{"<click:R@4,25>", Step::scrollUpOneLine, 30},
                      ClickCase{"<click:L@75,25>", Step::drawPageAtColumnOne, 53},
                      ClickCase{"<click:L@80,25>", Step::drawPageAtColumnOne, 53},
                      ClickCase{"<click:R@78,25>", Step::scrollDownOneLine, 30},
                      ClickCase{"<click:L@6,25>", Step::drawPageAtColumnOne, 0},
                      ClickCase{"<click:R@9,25>", Step::drawPageAtColumnOne, 0},
                      ClickCase{"<click:L@71,25>", Step::drawPageAtColumnOne, 76},
                      ClickCase{"<click:R@73,25>", Step::drawPageAtColumnOne, 76},
                      ClickCase{"<click:L@5,25>", Step::endProgram, 30},
                      ClickCase{"<click:L@11,25>", Step::endProgram, 30},  // <L>oad
                      ClickCase{"<click:R@34,25>", Step::endProgram, 30},  // <J>ump
                      ClickCase{"<click:L@40,25>", Step::endProgram, 30},  // <B>ack
                      ClickCase{"<click:L@70,25>", Step::endProgram, 30},
                      ClickCase{"<click:L@74,25>", Step::endProgram, 30},
                      ClickCase{"<click:LR@75,25>", Step::endProgram, 30},  // both buttons
                      ClickCase{"<click:LR@10,5>", Step::endProgram, 30},
                      ClickCase{"<click:R@10,5>", Step::backCommand, 30},
                      ClickCase{"<click:L@10,5>", Step::jumpCommand, 30}),
    namedBy([](const ClickCase& c) { return std::string(c.click); }));

TEST_F(CommandLoopTest, AClickInTheTextPutsTheCursorThereAndJumpsWithoutAKey) {
  showDocument(100, 30);
  program.mousePresent = -1;
  // A key left from an earlier command: the click must clear it, so that the step that follows
  // does not find a key nobody pressed.
  program.commandKey = charKey('J');
  EXPECT_EQ(stepFor("<click:L@17,6>"), Step::jumpCommand);
  EXPECT_EQ(program.view.cursorRow, 6);
  EXPECT_EQ(program.view.cursorColumn, 17);
  EXPECT_FALSE(program.commandKey.has_value());
  EXPECT_EQ(screen.row(), 6);
  EXPECT_EQ(screen.column(), 17);
  program.commandKey = charKey('B');
  EXPECT_EQ(stepFor("<click:R@17,6>"), Step::backCommand);
  EXPECT_FALSE(program.commandKey.has_value());
}

TEST_F(CommandLoopTest, AClickActsWhenTheButtonIsLetGo) {
  showDocument(100, 30);
  program.mousePresent = -1;
  mouse.column = 76;
  mouse.row = 25;
  mouse.buttonReads = {1, 1, 1, 0};  // held for two more reads
  keys.add("<none>");
  // Drops what was logged before, so that the list below holds the calls of this one step.
  mouse.calls.clear();
  EXPECT_EQ(run(program, Step::waitForCommand), Step::drawPageAtColumnOne);
  EXPECT_EQ(program.document.topOffset, 53);
  // The four 3s match the four entries of buttonReads: the step is chosen only after the read that
  // gives 0.
  EXPECT_EQ(mouse.calls, (std::vector<int>{4, 3, 3, 3, 3, 5, 1, 2}));
}

// The reads are 1 for left, 2 for right and 3 for both. In 1, 3, 2, 0 the first read alone would
// mean Jump and the last one before 0 would mean Back, so one read of 3 has to spoil the whole
// press until both buttons are up.
TEST_F(CommandLoopTest, APressBothButtonsTookPartInIsNoClick) {
  struct Case {
    const char* name;
    std::deque<int> buttonReads;
  };
  const Case cases[] = {
      {"left, then right, left let go first", {1, 3, 2, 0}},
      {"left, then right, right let go first", {1, 3, 1, 0}},
      {"both at once, left let go first", {3, 2, 0}},
      {"right, then left", {2, 3, 0}},
  };
  for (const Case& c : cases) {
    showDocument(100, 30);
    program.document.links[0] = Link{36, 1, 4, 0};  // "line 36" on row 6 leads to line 1
    program.document.linkCount = 1;
    // With a link under the pointer and an entry to go back to, neither Jump nor Back would lack a
    // target.
    program.document.historyDepth = 1;
    historyEntry(program.document, 1) = HistoryEntry{0, {}};
    program.mousePresent = -1;
    mouse.column = 2;
    mouse.row = 6;
    mouse.buttonReads = c.buttonReads;
    keys.add("<none><none><none>");  // a pass of the loop for each press
    EXPECT_THROW(run(program, Step::waitForCommand), ScriptExhausted) << c.name;
    EXPECT_EQ(program.document.topOffset, 30) << c.name;
    EXPECT_EQ(program.document.historyDepth, 1) << c.name;
    // A read left over would mean that the loop stopped following the press before the buttons
    // were up.
    EXPECT_TRUE(mouse.buttonReads.empty()) << c.name;
  }
}

TEST_F(CommandLoopTest, PastedTextRunsNoCommand) {
  showDocument(100, 30);
  program.document.links[0] = Link{31, 1, 4, 0};  // under the cursor at row 1, column 1
  program.document.linkCount = 1;
  // Run without and with a mouse, as pasted keys must be dropped in both cases.
  for (const int mousePresent : {0, -1}) {
    program.mousePresent = mousePresent;
    // The text holds command letters, Enter, Ctrl+J (the line feed) and Ctrl+Q (0x11), so a single
    // key let through would end the wait with a step instead of the exception.
    keys.add("<paste:jq Quit\r\nJ\n\x11>");
    EXPECT_THROW(run(program, Step::waitForCommand), ScriptExhausted);
    EXPECT_EQ(program.document.topOffset, 30);
    EXPECT_EQ(program.document.historyDepth, 0);
  }
  // The same keys typed are commands.
  keys.add("\n");
  // The line feed is character 10, and J is 0x4A, whose low five bits are 0x0A: typed, it is
  // Ctrl+J and jumps.
  EXPECT_EQ(run(program, Step::waitForCommand), Step::jumpCommand);
}

TEST_F(CommandLoopTest, KeysWithoutACommandAreIgnored) {
  showDocument(100, 30);
  // Away from the edges and from column 1, so that a move in any direction or a page drawn again
  // would show.
  program.view.cursorRow = 5;
  program.view.cursorColumn = 7;
  // F10, F12, Insert, Delete, Ctrl+Up, Alt+Left, Shift+Tab and a key the PC lacked (F1 shows
  // the help screen).
  keys.add("<0,68><0,134><Ins><Del><0,141><0,155><0,15><0,0>");
  EXPECT_THROW(run(program, Step::waitForCommand), ScriptExhausted);
  EXPECT_EQ(program.document.topOffset, 30);
  EXPECT_EQ(program.view.cursorRow, 5);
  EXPECT_EQ(program.view.cursorColumn, 7);
  EXPECT_EQ(program.document.historyDepth, 0);
}

TEST_F(CommandLoopTest, AKeyIsActedOnBeforeTheButtonsAreRead) {
  showDocument(100, 30);
  program.mousePresent = -1;
  mouse.calls.clear();
  EXPECT_EQ(stepFor("<PgDn>"), Step::drawPageAtColumnOne);
  // None of the 3s that a click logs: the key ended the step before the buttons were read.
  EXPECT_EQ(mouse.calls, (std::vector<int>{4}));
}

TEST_F(CommandLoopTest, QuitLeavesGreyOnBlackAndAnUnderlineCursorAtTheTop) {
  showDocument(100, 0);
  program.mousePresent = -1;
  mouse.calls.clear();
  keys.add("q");
  // True because the program came to its end, where a script that merely runs out gives false.
  EXPECT_TRUE(runFrom(Step::placeCursor));
  for (int r = 1; r <= 24; ++r)
    ASSERT_EQ(trimmedRow(r), "") << "row " << r;
  EXPECT_EQ(trimmedRow(25), commandBar);  // row 25 keeps what it showed
  EXPECT_EQ(attributeAt(1, 1), makeAttribute(7, 0));
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorShape(), CursorShape::underline);
  // With fewer than two calls the unsigned size() - 2 below would wrap round to a huge index.
  ASSERT_GE(mouse.calls.size(), 2u);
  EXPECT_EQ(mouse.calls[mouse.calls.size() - 2], 0);  // the driver reset, then hidden
  EXPECT_EQ(mouse.calls.back(), 5);
}

}  // namespace
}  // namespace qv::test
