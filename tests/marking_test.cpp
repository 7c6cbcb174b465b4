/*
 * Making, finishing, cancelling and removing links is tested on a document of 60 lines that starts
 * without links. The first markCommand selects a word with scripted keys and appends a record that
 * waits for its destination; the second, called with the cursor on another line, fills in the
 * target and returns to the page where marking began. Between the two calls view.markPending and
 * view.legendText carry the state, and the waiting record is already counted in linkCount. Tests
 * therefore compare the table, the flag, the legend and the cell colours together.
 */
#include <gtest/gtest.h>

#include "browser/links.h"
#include "browser/marking.h"
#include "tests/support/model_platform.h"

namespace qv {
// Links compare field by field here; the table records have no comparison of their own.
static bool operator==(const Link& a, const Link& b) {
  return a.linkLine == b.linkLine && a.linkFirstColumn == b.linkFirstColumn &&
         a.linkLastColumn == b.linkLastColumn && a.linkTarget == b.linkTarget;
}
// GoogleTest finds this by argument-dependent lookup, as the vector comparison finds the operator
// above, so both must stand in the namespace of Link. Without it a failed comparison would print
// raw bytes.
static void PrintTo(const Link& l, std::ostream* out) {
  *out << "{line " << l.linkLine << ", columns " << l.linkFirstColumn << "-" << l.linkLastColumn
       << ", target " << l.linkTarget << "}";
}
}  // namespace qv

namespace qv::test {
namespace {

const std::string selectPrompt = "Use cursor key to mark, then press ENTER.";
const std::string destinationPrompt = "Move cursor to destination line and press <M>.";

// The casts are needed because brace initialisation refuses to narrow an int variable to the
// 16-bit columns.
Link makeLink(std::int32_t line, int first, int last, std::int32_t target) {
  return Link{line, static_cast<std::int16_t>(first), static_cast<std::int16_t>(last), target};
}

// Copies the records in use, counting from 1. A link still waiting for its destination is
// included, since linkCount already covers it.
std::vector<Link> tableOf(const Document& d) {
  std::vector<Link> links;
  for (std::int32_t k = 1; k <= d.linkCount; ++k)
    links.push_back(link(d, k));
  return links;
}

class MarkingTest : public ProgramTest {
 protected:
  MarkingTest() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 60; ++n)
      lines.push_back("line " + std::to_string(n) + " of the text");
    lines[0] = "The quick brown fox";
    lines[1] = "";
    openDocument(lines);
    program.document.topOffset = 0;
  }
  // Strips the leading blanks that centre a message on row 25; a blank row gives an empty string.
  std::string message() const {
    const std::string text = trimmedRow(25);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
  }
  void cursorAt(int row, int column) {
    program.view.cursorRow = row;
    program.view.cursorColumn = column;
  }
  Attribute linkColors() const {
    return makeAttribute(program.colors.linkForeground, program.colors.linkBackground);
  }
  Attribute normalColors() const {
    return makeAttribute(program.colors.normalForeground, program.colors.normalBackground);
  }
  // Draws the page as the drawer leaves it, so that the selection has cells to colour.
  void drawPage() {
    // Rows 1 to 24 hold the text; row 25 belongs to the legend and messages.
    program.view.redrawFirstRow = 1;
    program.view.redrawLastRow = 24;
    qv::run(program, Step::drawPage);
    qv::run(program, Step::drawRows);
  }
};

// Enter without any movement selects the single character under the cursor, so first and last
// column are equal.
TEST_F(MarkingTest, OneCharacterLinkAtTheEndOfALine) {
  drawPage();
  cursorAt(1, 19);  // the x of fox
  keys.add("<Enter>");
  EXPECT_EQ(markCommand(program), Step::placeCursor);
  const Document& d = program.document;
  ASSERT_EQ(d.linkCount, 1);
  EXPECT_EQ(link(d, 1).linkLine, 1);
  EXPECT_EQ(link(d, 1).linkFirstColumn, 19);
  EXPECT_EQ(link(d, 1).linkLastColumn, 19);
  EXPECT_EQ(program.view.markPending, 1);
  EXPECT_EQ(program.view.legendText, destinationPrompt);
  EXPECT_EQ(message(), destinationPrompt);
  EXPECT_EQ(attributeAt(1, 19), linkColors());
  EXPECT_EQ(attributeAt(1, 18), normalColors());
  EXPECT_EQ(d.documentChanged, 0);  // only the destination changes the document
}

TEST_F(MarkingTest, RightStopsAtTheLineEndAndLeftAtTheFirstColumn) {
  drawPage();
  cursorAt(1, 17);
  // Right goes to 18 and 19 and then stops there; Up, Down and x are ignored; Left goes to 18 and
  // 17 and stops at the starting column; the last Right gives 18. The link therefore covers
  // columns 17 to 18.
  keys.add("<Right><Right><Right><Right><Up><Down>x<Left><Left><Left><Left><Right><Enter>");
  EXPECT_EQ(markCommand(program), Step::placeCursor);
  const Link& l = link(program.document, 1);
  EXPECT_EQ(l.linkFirstColumn, 17);
  EXPECT_EQ(l.linkLastColumn, 18);
  EXPECT_EQ(program.view.cursorColumn, 18);
  EXPECT_EQ(attributeAt(1, 17), linkColors());
  EXPECT_EQ(attributeAt(1, 18), linkColors());
  EXPECT_EQ(attributeAt(1, 19), normalColors());  // coloured, then given back by Left
}

TEST_F(MarkingTest, TheSelectionPromptShowsWhileTheWordIsChosen) {
  drawPage();
  cursorAt(1, 5);
  keys.add("<Right>");  // the script runs out inside the selection loop
  EXPECT_THROW(markCommand(program), ScriptExhausted);
  EXPECT_EQ(message(), selectPrompt);
  // The selection prompt is only on the screen, while the legend text is still the command bar. It
  // changes once Enter has accepted the word.
  EXPECT_EQ(program.view.legendText, commandBar);
}

TEST_F(MarkingTest, MarkAndMarkAgainOnTheSameLineMakesAFileLink) {
  program.document.topOffset = 5;
  cursorAt(3, 1);  // line 8
  keys.add("<Right><Right><Enter>");
  EXPECT_EQ(markCommand(program), Step::placeCursor);
  // The cursor is still on row 3, so the target is 5 + 3 - 1 = 7, the link's own line less one,
  // which is what makes a file link. This second call reads no key.
  EXPECT_EQ(markCommand(program), Step::drawPageAtColumnOne);
  const Document& d = program.document;
  EXPECT_EQ(tableOf(d), (std::vector<Link>{makeLink(8, 1, 3, 7)}));
  EXPECT_TRUE(isFileLink(d, 1));
  EXPECT_EQ(d.documentChanged, -1);
  EXPECT_EQ(program.view.markPending, 0);
  EXPECT_EQ(program.view.legendText, commandBar);
  EXPECT_EQ(d.topOffset, 5);
}

TEST_F(MarkingTest, TheDestinationIsTheLineUnderTheCursorAndThePageComesBack) {
  program.document.topOffset = 2;
  cursorAt(4, 6);  // line 6: "line 6 of the text", the 6
  keys.add("<Enter>");
  markCommand(program);
  program.document.topOffset = 30;  // the author pages on meanwhile
  // Row 10 below topOffset 30 gives target 30 + 10 - 1 = 39. The column plays no part, so it may
  // lie past the end of the line.
  cursorAt(10, 40);
  EXPECT_EQ(markCommand(program), Step::drawPageAtColumnOne);
  EXPECT_EQ(tableOf(program.document), (std::vector<Link>{makeLink(6, 6, 6, 39)}));
  EXPECT_EQ(program.document.topOffset, 2);
}

TEST_F(MarkingTest, MarkDoesNothingPastTheLineEndOrOnAnEmptyLine) {
  for (const auto& [row, column] : {std::pair{1, 20}, std::pair{2, 1}, std::pair{1, 80}}) {
    cursorAt(row, column);
    EXPECT_EQ(markCommand(program), Step::waitForCommand);
    EXPECT_EQ(program.document.linkCount, 0);
    EXPECT_EQ(program.view.markPending, 0);
  }
  program.document.topOffset = 50;  // rows past the last line
  cursorAt(20, 1);
  EXPECT_EQ(markCommand(program), Step::waitForCommand);
  EXPECT_EQ(program.document.linkCount, 0);
}

// The full table must be noticed before the selection begins: no key is scripted, and the bell is
// the only sign given.
TEST_F(MarkingTest, AFullTableRingsTheBell) {
  for (int k = 0; k < Document::maxLinks; ++k)
    link(program.document, k + 1) = makeLink(3, 1, 1, 0);
  program.document.linkCount = Document::maxLinks;
  cursorAt(1, 1);
  const int bells = screen.bells();
  EXPECT_EQ(markCommand(program), Step::waitForCommand);
  EXPECT_EQ(screen.bells(), bells + 1);
  EXPECT_EQ(program.document.linkCount, Document::maxLinks);
  EXPECT_EQ(program.view.markPending, 0);
}

// Esc has to undo the cursor movement and the colouring as well as the selection itself, and the
// link that was there before must keep its record.
TEST_F(MarkingTest, EscDuringTheSelectionLeavesEverythingAsBefore) {
  Document& d = program.document;
  link(d, 1) = makeLink(4, 1, 4, 9);
  d.linkCount = 1;
  drawPage();
  const std::vector<Link> before = tableOf(d);
  cursorAt(1, 5);
  keys.add("<Right><Right><Esc>");
  EXPECT_EQ(markCommand(program), Step::placeCursor);
  EXPECT_EQ(tableOf(d), before);
  EXPECT_EQ(d.documentChanged, 0);
  EXPECT_EQ(program.view.markPending, 0);
  EXPECT_EQ(program.view.cursorColumn, 5);
  EXPECT_EQ(program.view.legendText, commandBar);
  EXPECT_EQ(message().substr(0, 4), "PgUp");
  for (int c = 5; c <= 7; ++c)
    EXPECT_EQ(attributeAt(1, c), normalColors()) << "column " << c;
}

TEST_F(MarkingTest, CancelPendingMarkDropsTheNewLink) {
  Document& d = program.document;
  link(d, 1) = makeLink(4, 1, 4, 9);
  d.linkCount = 1;
  // The document already had changes before marking began, so cancelling must leave the flag set
  // and not clear it.
  d.documentChanged = -1;
  cursorAt(1, 5);
  keys.add("<Enter>");
  markCommand(program);
  d.topOffset = 20;
  cancelPendingMark(program);
  EXPECT_EQ(tableOf(d), (std::vector<Link>{makeLink(4, 1, 4, 9)}));
  EXPECT_EQ(program.view.markPending, 0);
  EXPECT_EQ(program.view.legendText, commandBar);
  EXPECT_EQ(d.documentChanged, -1);
  EXPECT_EQ(d.topOffset, 20);  // a load follows; nothing is drawn
  cancelPendingMark(program);  // nothing pending: nothing happens
  EXPECT_EQ(d.linkCount, 1);
}

// The same word may carry two links, since marking does not look for an existing one. The lower
// record is found first, so Unmark removes the older link to target 40 and the newer one to target
// 11 remains.
TEST_F(MarkingTest, MarkingALinkedWordAgainAndUnmarkingTheOlderRecordFirst) {
  Document& d = program.document;
  link(d, 1) = makeLink(1, 5, 9, 40);  // "quick"
  d.linkCount = 1;
  cursorAt(1, 5);
  keys.add("<Right><Right><Right><Right><Enter>");
  markCommand(program);
  cursorAt(12, 1);
  markCommand(program);
  ASSERT_EQ(tableOf(d), (std::vector<Link>{makeLink(1, 5, 9, 40), makeLink(1, 5, 9, 11)}));
  cursorAt(1, 7);
  EXPECT_EQ(linkUnderCursor(program), 1);
  EXPECT_EQ(unmarkCommand(program), Step::drawPageAtColumnOne);
  EXPECT_EQ(tableOf(d), (std::vector<Link>{makeLink(1, 5, 9, 11)}));
}

TEST_F(MarkingTest, UnmarkingLinkThreeOfTen) {
  Document& d = program.document;
  // Link k stands on line k + 2 with target k, so a record that has moved can be recognised by its
  // contents.
  for (int k = 1; k <= 10; ++k)
    link(d, k) = makeLink(k + 2, 1, 4, k);
  d.linkCount = 10;
  program.document.topOffset = 1;
  cursorAt(4, 2);  // line 5: link 3
  EXPECT_EQ(unmarkCommand(program), Step::drawPageAtColumnOne);
  EXPECT_EQ(d.linkCount, 9);
  EXPECT_EQ(link(d, 3), makeLink(12, 1, 4, 10));
  EXPECT_EQ(link(d, 2), makeLink(4, 1, 4, 2));
  EXPECT_EQ(link(d, 9), makeLink(11, 1, 4, 9));
  EXPECT_EQ(d.documentChanged, -1);
  EXPECT_EQ(d.topOffset, 1);
}

TEST_F(MarkingTest, UnmarkWithNothingUnderTheCursorChangesNothing) {
  Document& d = program.document;
  EXPECT_EQ(unmarkCommand(program), Step::waitForCommand);  // empty table
  link(d, 1) = makeLink(1, 5, 9, 40);
  d.linkCount = 1;
  program.mousePresent = -1;
  // Cleared so that only the mouse calls of the next Unmark are compared. Column 10 is the first
  // one after the link.
  mouse.calls.clear();
  cursorAt(1, 10);
  EXPECT_EQ(unmarkCommand(program), Step::waitForCommand);
  EXPECT_EQ(mouse.calls, (std::vector<int>{4}));
  EXPECT_EQ(d.linkCount, 1);
  EXPECT_EQ(d.documentChanged, 0);
}

// A link that waits for its destination: never found under the cursor, kept last by Unmark,
// and the only one the second <M> can finish.
TEST_F(MarkingTest, APendingLinkIsNeverUnderTheCursorAndStaysLast) {
  Document& d = program.document;
  link(d, 1) = makeLink(1, 5, 9, 40);    // "quick"
  link(d, 2) = makeLink(1, 11, 15, 41);  // "brown"
  link(d, 3) = makeLink(3, 1, 4, 42);
  d.linkCount = 3;
  cursorAt(1, 17);
  keys.add("<Right><Right><Enter>");  // "fox", pending as record 4
  markCommand(program);
  cursorAt(1, 18);
  // The cursor is on the pending word, yet nothing is found and the table keeps its four records.
  EXPECT_EQ(unmarkCommand(program), Step::waitForCommand);
  EXPECT_EQ(d.linkCount, 4);

  cursorAt(1, 6);
  EXPECT_EQ(unmarkCommand(program), Step::drawPageAtColumnOne);
  EXPECT_EQ(program.view.markPending, 1);
  ASSERT_EQ(d.linkCount, 3);
  // Moving the last record into the gap would put the pending one first. Instead record 3 fills
  // place 1 and the pending record moves from 4 to 3, so it is still the last, where the next
  // markCommand finishes it with target 19.
  EXPECT_EQ(link(d, 1), makeLink(3, 1, 4, 42));
  EXPECT_EQ(link(d, 2), makeLink(1, 11, 15, 41));
  EXPECT_EQ(link(d, 3).linkFirstColumn, 17);
  EXPECT_EQ(link(d, 3).linkLastColumn, 19);

  cursorAt(20, 1);
  EXPECT_EQ(markCommand(program), Step::drawPageAtColumnOne);
  EXPECT_EQ(tableOf(d), (std::vector<Link>{makeLink(3, 1, 4, 42), makeLink(1, 11, 15, 41),
                                           makeLink(1, 17, 19, 19)}));
}

TEST_F(MarkingTest, JumpNeverFollowsALinkWaitingForItsDestination) {
  cursorAt(1, 17);
  keys.add("<Enter>");
  markCommand(program);
  program.commandKey = charKey('J');
  // The space answers the complaint, after which row 25 must show the destination prompt again and
  // not the command bar.
  keys.add(" ");
  EXPECT_EQ(jumpCommand(program), Step::waitForCommand);  // "The cursor is not on a link word."
  EXPECT_EQ(program.document.historyDepth, 0);
  EXPECT_EQ(message(), destinationPrompt);
  EXPECT_EQ(program.view.markPending, 1);
}

// Through the command loop: the destination prompt stays on row 25 through every redraw.
TEST_F(MarkingTest, MarkMoveAndMarkThroughTheCommandLoop) {
  drawPage();
  cursorAt(1, 5);
  // The word covers columns 5 to 7. PgDn moves 23 lines, so one old line stays in view, and Down
  // puts the cursor on row 2, which gives target 23 + 2 - 1 = 24.
  keys.add("m<Right><Right><Enter><PgDn><Down>");
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(program.document.topOffset, 23);
  EXPECT_EQ(message(), destinationPrompt);
  keys.add("M");
  EXPECT_FALSE(runFrom(Step::waitForCommand));
  const Document& d = program.document;
  EXPECT_EQ(tableOf(d), (std::vector<Link>{makeLink(1, 5, 7, 24)}));
  EXPECT_EQ(d.documentChanged, -1);
  EXPECT_EQ(d.topOffset, 0);
  EXPECT_EQ(message().substr(0, 4), "PgUp");
  EXPECT_EQ(attributeAt(1, 6), linkColors());
}

TEST_F(MarkingTest, EscWhileWaitingForTheDestinationLeavesEverythingAsBefore) {
  Document& d = program.document;
  link(d, 1) = makeLink(4, 1, 4, 9);
  d.linkCount = 1;
  d.topOffset = 3;
  drawPage();
  cursorAt(2, 1);
  keys.add("m<Right><Enter><PgDn><Esc>");
  // With a mark pending, Esc drops the mark and the program goes on. It also returns to topOffset
  // 3, where marking began, whereas cancelPendingMark called by itself leaves the page where it
  // is.
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(tableOf(d), (std::vector<Link>{makeLink(4, 1, 4, 9)}));
  EXPECT_EQ(d.documentChanged, 0);
  EXPECT_EQ(d.topOffset, 3);
  EXPECT_EQ(program.view.markPending, 0);
  EXPECT_EQ(message().substr(0, 4), "PgUp");
  EXPECT_EQ(attributeAt(2, 1), normalColors());
}

}  // namespace
}  // namespace qv::test
