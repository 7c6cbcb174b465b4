/*
 * Draws documents on the 80 by 25 text screen and reads back what each cell shows. Each test opens
 * lines, some with links, runs the program from a drawing step until the command loop finds no
 * key, and then checks characters, attributes and the cursor. Text belongs in rows 1 to 24 and the
 * legend in row 25, with rows and columns counted from 1.
 */
#include <gtest/gtest.h>

#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

constexpr Attribute normal = makeAttribute(15, 0);
constexpr Attribute linkColours = makeAttribute(0, 7);

class PageTest : public ProgramTest {
 protected:
  // Draws the page as the loaders end: from the top, then stops at the command loop.
  // (the command loop then finds no key: the script is used up).
  void drawFromTop() { ASSERT_FALSE(runFrom(Step::drawPageFromTop)); }
};

TEST_F(PageTest, TenLineDocumentLeavesTheRestOfTheTextAreaBlank) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 10; ++n)
    lines.push_back("Line number " + std::to_string(n));
  openDocument(lines);
  drawFromTop();
  for (int r = 1; r <= 10; ++r) {
    EXPECT_EQ(trimmedRow(r), "Line number " + std::to_string(r));
    EXPECT_EQ(attributeAt(r, 1), normal);
  }
  for (int r = 11; r <= 24; ++r)
    EXPECT_EQ(trimmedRow(r), "") << "row " << r;
  // The default legend is 78 characters long, so centring puts it at column (80 - 78) / 2 = 1,
  // with no blanks before it.
  EXPECT_EQ(trimmedRow(25),
            "PgUp Home <L>oad <D>isk <Q>uit <J>ump <B>ack <S>earch <M>ark "
            "<U>nmark End PgDn");
  EXPECT_EQ(screen.cursorShape(), CursorShape::block);
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_TRUE(screen.cursorVisible());
}

TEST_F(PageTest, LinkWordsAreDrawnInTheLinkColours) {
  // Two links on line 2, one on line 3 that is drawn, none for line 4's text.
  openDocument({"first", "see alpha and beta here", "gamma", "plain"},
               {Link{2, 5, 9, 0}, Link{2, 15, 18, 2}, Link{3, 1, 5, 0}});
  drawFromTop();
  // An L marks a column inside a link. Both ends of a link count: 5 to 9 is "alpha" and 15 to 18
  // is "beta", while the string's index starts at 0, hence the + 1 below.
  const std::string colours = "    LLLLL     LLLL     ";
  for (std::size_t i = 0; i < colours.size(); ++i)
    EXPECT_EQ(attributeAt(2, static_cast<int>(i) + 1), colours[i] == 'L' ? linkColours : normal)
        << "column " << i + 1;
  EXPECT_EQ(attributeAt(3, 1), linkColours);
  EXPECT_EQ(attributeAt(4, 1), normal);
  EXPECT_EQ(trimmedRow(2), "see alpha and beta here");
}

TEST_F(PageTest, FormFeedsAreShownAsBlanksInTheirColours) {
  openDocument({"a\fb\f", "\fx"}, {Link{1, 3, 4, 0}});
  drawFromTop();
  EXPECT_EQ(row(1).substr(0, 4), "a b ");
  EXPECT_EQ(attributeAt(1, 2), normal);
  EXPECT_EQ(attributeAt(1, 4), linkColours);
  EXPECT_EQ(screen.at(1, 4).character, ' ');
  EXPECT_EQ(row(2).substr(0, 2), " x");
}

TEST_F(PageTest, OverlappingLinksAndLinksPastTheirLineStayInside) {
  openDocument({"overlapping words", "short"},
               {Link{1, 1, 11, 0}, Link{1, 5, 17, 0}, Link{2, 3, 40, 0}, Link{2, 70, 200, 0},
                Link{2, -5, 1, 0}});
  drawFromTop();
  for (int c = 1; c <= 17; ++c)
    EXPECT_EQ(attributeAt(1, c), linkColours) << "column " << c;
  EXPECT_EQ(attributeAt(1, 18), normal);
  EXPECT_EQ(attributeAt(2, 1), linkColours);
  EXPECT_EQ(attributeAt(2, 5), linkColours);
  for (int c = 6; c <= 80; ++c)
    EXPECT_EQ(attributeAt(2, c), normal) << "column " << c;
  EXPECT_EQ(trimmedRow(2), "short");
}

TEST_F(PageTest, ALineThatBecameTooLongIsCutAtTheScreenEdge) {
  openDocument({"x"});
  // The line is replaced after opening, so the drawing code itself has to cut it at 80 columns;
  // row 2 must not receive the other 40.
  program.document.windowLines[0] = std::string(120, 'y');
  drawFromTop();
  EXPECT_EQ(row(1), std::string(80, 'y'));
  EXPECT_EQ(trimmedRow(2), "");
}

TEST_F(PageTest, OneRowAfterAScrollLeavesRowTwentyFiveAlone) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 30; ++n)
    lines.push_back("L" + std::to_string(n));
  openDocument(lines);
  drawFromTop();
  screen.blankMessageLine(0x0E);
  screen.locate(25, 1);
  screen.print("kept");
  // What the one-line scroll down does before it draws the new bottom row.
  screen.scrollTextArea(1, normal);
  program.document.topOffset = 1;
  program.view.redrawFirstRow = 24;
  program.view.redrawLastRow = 24;
  ASSERT_FALSE(runFrom(Step::drawRows));
  EXPECT_EQ(trimmedRow(1), "L2");
  EXPECT_EQ(trimmedRow(24), "L25");
  EXPECT_EQ(trimmedRow(25), "kept");
  // Drawing puts the range back to the whole text area, so that a partial redraw does not limit
  // the next one.
  EXPECT_EQ(program.view.redrawFirstRow, 1);
  EXPECT_EQ(program.view.redrawLastRow, 24);
}

TEST_F(PageTest, RowTwentyFiveShowsTheLegendAfterAWholePage) {
  openDocument({"one"});
  program.view.legendText = "Move cursor to destination line and press <M>.";
  drawFromTop();
  // The text has 46 characters and starts at column (80 - 46) / 2 = 17, after 16 blanks.
  EXPECT_EQ(trimmedRow(25),
            std::string(16, ' ') + "Move cursor to destination line and press <M>.");
}

}  // namespace
}  // namespace qv::test
