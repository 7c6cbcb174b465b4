#include <gtest/gtest.h>

#include "document/document.h"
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
        WindowCase{900, 880, 24, 151, 900, true}, WindowCase{900, 0, 24, 1, 750, true}));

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
