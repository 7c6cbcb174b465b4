/*
 * Jump and Back are tested against a model platform with scripted keys and mouse, a recording
 * screen, and an interpreter that notes the commands given to it. Most tests put the cursor on a
 * fixture link, call jumpCommand directly and check the Step it returns together with topOffset,
 * the history, the screen row or the command run. The others feed keys through runFrom, so that
 * drawing and cursor movement take part too. All tests work on the fixture's one Program, so a
 * test that jumps more than once has to put topOffset back before it counts on rows again.
 */
#include <gtest/gtest.h>

#include "browser/links.h"
#include "platform/device_error.h"
#include "shell/message_line.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

// Rows of the fixture document; with topOffset 0 line n is on row n.
const std::vector<std::string> fixtureLines = {
    "Go to Chapter two here",    // 1: a line jump to line 50
    "Look at logo.pcx now",      // 2: a picture, its destination on another line
    "Run  tool.bat -x  please",  // 3: a program with an option, spaces around
    "Open other.qvf",            // 4: another document
    "Open other.qvf elsewhere",  // 5: names a document but leads to line 61
    "plain word",                // 6: a file link that names nothing: its own line
    "overlap words",             // 7: two links over columns 5-7
    "A Picture.Pcx.Txt",         // 8: .PCX not at the end
    "run.exe.pcx",               // 9: a file link whose word ends in .PCX
    "prog.com",                  // 10: a program
    "go.qvf",                    // 11: a document name on a line jump
};

std::vector<std::string> documentLines(int count) {
  std::vector<std::string> lines = fixtureLines;
  for (int n = static_cast<int>(lines.size()) + 1; n <= count; ++n)
    lines.push_back("line " + std::to_string(n));
  return lines;
}

const std::vector<Link> fixtureLinks = {
    {1, 7, 17, 49}, {2, 9, 16, 30}, {3, 4, 18, 2}, {4, 6, 14, 3}, {5, 6, 14, 60}, {6, 1, 5, 5},
    {7, 5, 13, 30}, {7, 1, 7, 20},  {8, 1, 17, 7}, {9, 1, 11, 8}, {10, 1, 8, 9},  {11, 1, 6, 80},
};

class LinksTest : public ProgramTest {
 protected:
  void SetUp() override { openDocument(documentLines(100), fixtureLinks); }
  // Calls the command without the command loop, so the returned Step is only reported and no page
  // is drawn. The row counts from the current topOffset, which this helper leaves alone.
  Step jumpFrom(int row, int column) {
    program.view.cursorRow = row;
    program.view.cursorColumn = column;
    program.commandKey = charKey('j');
    return jumpCommand(program);
  }
};

// One cursor position and the state expected after the jump. top is the topOffset afterwards, so
// it is one less than the number of the line shown on row 1.
struct JumpCase {
  int row;
  int column;
  Step step;
  int top;
  const char* command;      // the command line run, "" for none
  const char* controlFile;  // controlFileName afterwards
  int historyDepth;
};

class JumpTableTest : public LinksTest, public ::testing::WithParamInterface<JumpCase> {};

// One body serves all kinds of link, so some checks depend on the case. Starting in mode 0x12
// makes it visible whether a picture was shown, since the picture path ends in mode 3.
TEST_P(JumpTableTest, FollowsTheFirstRowOfTheTableThatApplies) {
  const JumpCase c = GetParam();
  video.setMode(0x12);
  keys.add(" ");  // the key that ends a picture
  EXPECT_EQ(jumpFrom(c.row, c.column), c.step);
  const Document& d = program.document;
  EXPECT_EQ(d.topOffset, c.top);
  if (*c.command) {
    EXPECT_EQ(interpreter.commands, std::vector<std::string>{c.command});
  } else {
    EXPECT_TRUE(interpreter.commands.empty());
  }
  EXPECT_EQ(d.controlFileName, c.controlFile);
  EXPECT_EQ(d.historyDepth, c.historyDepth);
  if (c.historyDepth == 1) {
    EXPECT_EQ(d.history[0].historyTop, 0);
    // A jump within the document notes an empty file name; a jump to another document notes the
    // control file being left, which Back needs to open it again.
    EXPECT_EQ(d.history[0].historyFile, c.step == Step::openDocumentByName ? "TEST.QVF" : "");
  }
  // Drawing at column one with no history entry and no command run can only be the picture case,
  // and only there must the mode have changed to 3.
  EXPECT_EQ(video.mode(),
            c.step == Step::drawPageAtColumnOne && c.historyDepth == 0 && !*c.command ? 3 : 0x12);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfLink, JumpTableTest,
    ::testing::Values(
        JumpCase{1, 7, Step::drawPageAtColumnOne, 49, "", "TEST.QVF", 1},
        JumpCase{1, 17, Step::drawPageAtColumnOne, 49, "", "TEST.QVF", 1},
        JumpCase{2, 12, Step::drawPageAtColumnOne, 0, "", "TEST.QVF", 0},  // picture
        JumpCase{9, 1, Step::drawPageAtColumnOne, 0, "", "TEST.QVF", 0},   // picture before program
        JumpCase{3, 4, Step::drawPageAtColumnOne, 0, "TOOL.BAT -X", "TEST.QVF", 0},
        JumpCase{10, 8, Step::drawPageAtColumnOne, 0, "PROG.COM", "TEST.QVF", 0},
        JumpCase{4, 6, Step::openDocumentByName, 0, "", "OTHER.QVF", 1},
        JumpCase{5, 10, Step::drawPageAtColumnOne, 60, "", "TEST.QVF", 1},
        JumpCase{11, 3, Step::drawPageAtColumnOne, 80, "", "TEST.QVF", 1},
        JumpCase{6, 3, Step::drawPageAtColumnOne, 5, "", "TEST.QVF", 1},  // its own line
        JumpCase{8, 3, Step::drawPageAtColumnOne, 7, "", "TEST.QVF", 1},
        JumpCase{7, 6, Step::drawPageAtColumnOne, 30, "", "TEST.QVF", 1},  // lower index wins
        JumpCase{7, 2, Step::drawPageAtColumnOne, 20, "", "TEST.QVF", 1},
        JumpCase{7, 12, Step::drawPageAtColumnOne, 30, "", "TEST.QVF", 1}),
    namedBy([](const JumpCase& c) {
      // Row and column together must differ between cases, because GoogleTest refuses duplicate
      // test names.
      return "row " + std::to_string(c.row) + " column " + std::to_string(c.column);
    }));

// Program links keep the word's spaces inside; every test of the table sees them trimmed.
TEST_F(LinksTest, TheLinkWordIsInCapitalsAndTrimmed) {
  program.document.windowLines[0] = "  a Tool.bat  x  ";
  program.document.links[0] = Link{1, 1, 17, 0};
  EXPECT_EQ(linkWord(program.document, 1), "A TOOL.BAT  X");
  program.document.links[0] = Link{1, 1, 2, 0};
  EXPECT_EQ(linkWord(program.document, 1), "");
  program.document.links[0] = Link{1, 3, 40, 0};  // past the end of the line
  EXPECT_EQ(linkWord(program.document, 1), "A TOOL.BAT  X");
}

// Each script is a single key, and the empty queue afterwards shows that the wait took exactly
// that one. The mode is set again in each round because the picture before it left mode 3.
TEST_F(LinksTest, AnyKeyEndsThePicturesWaitFunctionKeysToo) {
  for (const char* key : {"<0,59>", "<0,68>", "<Ins>", "<0,0>"}) {
    video.setMode(0x12);
    keys.add(key);
    EXPECT_EQ(jumpFrom(2, 10), Step::drawPageAtColumnOne) << key;
    EXPECT_TRUE(keys.empty()) << key;
    EXPECT_EQ(video.mode(), 3) << key;
  }
}

TEST_F(LinksTest, APictureWaitsForAButtonWhenThereIsAMouse) {
  program.mousePresent = -1;
  video.setMode(0x12);
  keys.add("<none><none><none>");
  // Two reads with the button up, two with it down and one after its release. A wait that ended at
  // the press would leave reads in the queue.
  mouse.buttonReads = {0, 0, 1, 1, 0};
  mouse.calls.clear();
  EXPECT_EQ(jumpFrom(2, 10), Step::drawPageAtColumnOne);
  EXPECT_TRUE(mouse.buttonReads.empty());  // waited until the button was let go
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(video.mode(), 3);
}

TEST_F(LinksTest, AProgramLinkRunsWithTheTextAreaClearedAndThePageIsDrawnAfterIt) {
  // From the top left corner the keys lead to row 3, column 4, the blank at the start of the
  // program link. That blank belongs to the link but not to the command.
  keys.add("<Down><Down><Right><Right><Right>j");
  EXPECT_FALSE(runFrom(Step::drawPageFromTop));
  EXPECT_EQ(interpreter.commands, std::vector<std::string>{"TOOL.BAT -X"});
  // Rows 1 and 3 hold their text again, so the page was drawn anew after the program had ended.
  EXPECT_EQ(trimmedRow(1), fixtureLines[0]);
  EXPECT_EQ(trimmedRow(3), fixtureLines[2]);
  EXPECT_EQ(program.view.cursorRow, 1);
  EXPECT_EQ(program.view.cursorColumn, 1);
}

// Throws from run, unlike the outcomes notFound and cannotBeRun, which come back as return values
// and are reported in another way.
class FailingInterpreter : public CommandInterpreter {
 public:
  ProgramRun run(const std::string&) override { throw DeviceError(5, "cannot start"); }
};

TEST_F(LinksTest, AProgramThatCannotBeStartedGoesToTheErrorTrap) {
  FailingInterpreter failing;
  // A Program gets its platform when it is built, so a second one is needed to swap the
  // interpreter. It shares screen and keys with the fixture, which is why trimmedRow can read its
  // message; document and view are copied across.
  Program other{Platform{screen, keys, mouse, diskFiles, failing, video}};
  other.document = program.document;
  other.view = program.view;
  other.trapInstalled = true;
  other.view.cursorRow = 3;
  other.view.cursorColumn = 6;
  other.commandKey = charKey('J');
  keys.add(" ");
  // The trap does not return a Step: it leaves jumpCommand by throwing ResumeAt with the step to
  // go on from. FAIL catches an ordinary return.
  try {
    jumpCommand(other);
    FAIL() << "the trap resumes elsewhere";
  } catch (const ResumeAt& resume) {
    EXPECT_EQ(resume.step, Step::drawPageAtColumnOne);
  }
  EXPECT_NE(trimmedRow(10).find("You do not have necessary hardware to do this."),
            std::string::npos);
}

// These outcomes are told on row 25 with one bell, and the hardware message of the error trap must
// stay away from row 10. The message names the program without its option -x.
TEST_F(LinksTest, AProgramTheInterpreterCannotFindIsToldByName) {
  struct Case {
    ProgramRun outcome;
    const char* message;
  };
  const Case cases[] = {
      {ProgramRun::notFound, "Program TOOL.BAT not found. Press space bar to continue."},
      {ProgramRun::cannotBeRun, "Program TOOL.BAT cannot be run. Press space bar to continue."},
  };
  for (const Case& c : cases) {
    interpreter.outcome = c.outcome;
    program.document.topOffset = 0;
    program.view.cursorRow = 3;
    program.view.cursorColumn = 6;
    program.commandKey = charKey('J');
    const int bells = screen.bells();
    keys.add(" ");
    EXPECT_EQ(jumpCommand(program), Step::drawPageAtColumnOne);
    // The expected text is centred. The first message has 56 characters, so 40 - 28 - 1 = 11
    // blanks precede it and it starts in column 12.
    EXPECT_EQ(trimmedRow(25),
              std::string(40 - std::string(c.message).size() / 2 - 1, ' ') + c.message);
    EXPECT_EQ(screen.bells(), bells + 1);
    EXPECT_EQ(trimmedRow(10), "") << "no hardware message";
  }
}

// Both cases of the letter and its Alt and Ctrl forms must lead to the same complaint. The command
// bar is put back first, so that a complaint left by the previous round cannot satisfy the check.
TEST_F(LinksTest, TheJumpKeysComplainWhenTheCursorIsNotOnALinkWord) {
  for (const char* script : {"J", "j", "<A-j>", "<C-j>"}) {
    showMessage(program, commandBar);
    program.view.cursorRow = 1;
    program.view.cursorColumn = 6;  // the space before "Chapter"
    keys.add(script);
    keys.add("<Esc>");  // Escape at the complaint ends the program with it still shown
    EXPECT_TRUE(runFrom(Step::waitForCommand)) << script;
    EXPECT_EQ(trimmedRow(25).substr(trimmedRow(25).find_first_not_of(' ')),
              "The cursor is not on a link word. Press space bar to continue.")
        << script;
  }
}

// The space answers the complaint. Afterwards the cursor must be back at its place in the text,
// not left on row 25.
TEST_F(LinksTest, AfterTheComplaintTheLegendAndTheCursorComeBack) {
  program.view.cursorRow = 2;
  program.view.cursorColumn = 3;
  program.commandKey = charKey('J');
  keys.add(" ");
  EXPECT_EQ(jumpCommand(program), Step::waitForCommand);
  EXPECT_EQ(trimmedRow(25), commandBar);
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 3);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(program.document.historyDepth, 0);
}

// No key is queued, so a complaint that waited for an answer would have nothing to read. In a
// document without links even the J key stays silent.
TEST_F(LinksTest, AClickBesideALinkWordAndAJumpWithoutLinksDoNothing) {
  showMessage(program, commandBar);
  program.view.cursorRow = 1;
  program.view.cursorColumn = 6;
  program.commandKey = std::nullopt;  // a click
  EXPECT_EQ(jumpCommand(program), Step::waitForCommand);
  EXPECT_EQ(trimmedRow(25), commandBar);
  program.document.linkCount = 0;
  EXPECT_EQ(jumpFrom(1, 8), Step::waitForCommand);
  EXPECT_EQ(trimmedRow(25), commandBar);
  EXPECT_EQ(program.document.historyDepth, 0);
}

TEST_F(LinksTest, ADestinationOutsideTheDocumentGoesToTheNearestLine) {
  program.document.links[0].linkTarget = 500;
  EXPECT_EQ(jumpFrom(1, 8), Step::drawPageAtColumnOne);
  EXPECT_EQ(program.document.topOffset, 99);
  program.document.topOffset = 0;
  program.document.links[0].linkTarget = -7;
  jumpFrom(1, 8);
  EXPECT_EQ(program.document.topOffset, 0);
}

TEST_F(LinksTest, TheHistoryKeepsTheNewest2000Places) {
  // Line k holds a link to line k + 1: each jump moves one line down.
  std::vector<std::string> lines;
  std::vector<Link> links;
  for (int k = 1; k <= 2100; ++k) {
    lines.push_back("next " + std::to_string(k));
    if (k <= 2000) links.push_back(Link{k, 1, 4, k});
  }
  openDocument(lines, links);
  for (int k = 1; k <= 2001; ++k) {
    // Jump k follows the link of line k on row 1 and moves one line down. The table holds
    // 2000 links, so the last jump follows link 2000 again, from topOffset 1998.
    program.view.cursorRow = k <= 2000 ? 1 : 2;
    if (k == 2001) program.document.topOffset = 1998;
    program.commandKey = charKey('J');
    // Jumps are called directly with no drawing between them, so the window of loaded lines has to
    // be brought to the new topOffset by hand.
    prepareWindow(program);
    ASSERT_EQ(jumpCommand(program), Step::drawPageAtColumnOne) << k;
  }
  Document& d = program.document;
  EXPECT_EQ(d.historyDepth, 2000);
  // Jumps 1 to 2000 note the places 0 to 1999, and jump 2001 notes 1998. Dropping place 0 leaves 1
  // to 1999 followed by 1998, which Back then returns in reverse: 1998, 1999, 1998 and so on down
  // to 1.
  EXPECT_EQ(d.history[0].historyTop, 1);  // the place of the first jump gave way
  EXPECT_EQ(d.history[1999].historyTop, 1998);
  std::vector<int> tops;
  for (int k = 1; k <= 2000; ++k) {
    ASSERT_EQ(backCommand(program), Step::drawPageAtColumnOne);
    tops.push_back(d.topOffset);
  }
  EXPECT_EQ(tops.front(), 1998);
  EXPECT_EQ(tops[1], 1999);
  EXPECT_EQ(tops.back(), 1);
  EXPECT_EQ(d.historyDepth, 0);
  // Back on an empty history leaves the page where it is.
  EXPECT_EQ(backCommand(program), Step::waitForCommand);
  EXPECT_EQ(d.topOffset, 1);
}

// historyEntry counts from 1 and d.history from 0. The entries hold the tops 1 to 2000; after the
// jump the first is gone, the rest have moved down one and the new place, top 0 in TEST.QVF,
// stands last.
TEST_F(LinksTest, ADocumentJumpWithAFullHistoryDropsTheOldestPlace) {
  Document& d = program.document;
  for (int k = 1; k <= 2000; ++k)
    historyEntry(d, k) = HistoryEntry{k, ""};
  d.historyDepth = 2000;
  EXPECT_EQ(jumpFrom(4, 8), Step::openDocumentByName);
  EXPECT_EQ(d.historyDepth, 2000);
  EXPECT_EQ(d.history[0].historyTop, 2);
  EXPECT_EQ(d.history[1998].historyTop, 2000);
  EXPECT_EQ(d.history[1999].historyTop, 0);
  EXPECT_EQ(d.history[1999].historyFile, "TEST.QVF");
  EXPECT_EQ(d.controlFileName, "OTHER.QVF");
}

TEST_F(LinksTest, BackWithAnEmptyHistoryDoesNothingAndShowsBackDimmed) {
  keys.add("b");
  EXPECT_FALSE(runFrom(Step::drawPageFromTop));
  EXPECT_EQ(program.document.topOffset, 0);
  // Column 39 belongs to Back and column 32 to another entry of the legend, so the pair shows that
  // only Back is dimmed and not the whole row.
  EXPECT_EQ(attributeAt(25, 39), makeAttribute(7, 0));
  EXPECT_EQ(attributeAt(25, 32), makeAttribute(program.colorMonitor ? 14 : 15, 0));
}

TEST_F(LinksTest, ALineJumpAndBackShowTheOldPageAgain) {
  // Seven steps from column 1 reach column 8, inside the link on columns 7 to 17.
  keys.add("<Right><Right><Right><Right><Right><Right><Right>j");
  EXPECT_FALSE(runFrom(Step::drawPageFromTop));
  EXPECT_EQ(trimmedRow(1), "line 50");
  EXPECT_EQ(attributeAt(25, 39), attributeAt(25, 32));  // <B>ack no longer dimmed
  keys.add("B");
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(trimmedRow(1), fixtureLines[0]);
  EXPECT_EQ(program.document.historyDepth, 0);
}

// The tests below go through the control-file reader, the text loader and the opening of
// documents by name; they pass once those are built.
class LinksWithLoadersTest : public LinksTest {};

TEST_F(LinksWithLoadersTest, BackToAnotherDocumentRestoresItsReadingPosition) {
  std::vector<std::string> first;
  for (int n = 1; n <= 900; ++n)
    first.push_back("first " + std::to_string(n));
  first[499] = "See other.qvf here";
  writeFile("FIRST.TXT", crlfLines(first));
  writeFile("FIRST.QVF", crlfLines({"FIRST.TXT", "900", "1", "500", "5", "13", "499"}));
  std::vector<std::string> second;
  for (int n = 1; n <= 30; ++n)
    second.push_back("second " + std::to_string(n));
  writeFile("SECOND.TXT", crlfLines(second));
  writeFile("SECOND.QVF", crlfLines({"SECOND.TXT", "30", "0"}));

  // Reading FIRST at line 480 on row 1, with a jump to SECOND noted on the history.
  openDocument(second, {}, "SECOND.TXT");
  Document& d = program.document;
  historyEntry(d, 1) = HistoryEntry{479, "FIRST.QVF"};
  d.historyDepth = 1;
  program.view.cursorColumn = 9;
  keys.add("b");
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_EQ(d.controlFileName, "FIRST.QVF");
  EXPECT_EQ(d.textFileName, "FIRST.TXT");
  EXPECT_EQ(d.lineCount, 900);
  EXPECT_EQ(d.linkCount, 1);
  EXPECT_EQ(d.topOffset, 479);
  EXPECT_EQ(d.historyDepth, 0);
  EXPECT_EQ(program.view.cursorRow, 1);
  EXPECT_EQ(program.view.cursorColumn, 9);  // drawPage keeps the column
  EXPECT_EQ(trimmedRow(1), "first 480");
  EXPECT_EQ(trimmedRow(21), "See other.qvf here");
  EXPECT_EQ(attributeAt(21, 5),
            makeAttribute(program.colors.linkForeground, program.colors.linkBackground));
}

TEST_F(LinksWithLoadersTest, AJumpToADocumentThatDoesNotExistReachesTheNotFoundPath) {
  program.view.cursorRow = 4;
  program.view.cursorColumn = 7;
  keys.add("j");
  runFrom(Step::placeCursor);  // ends at the control-file prompt
  // The place is noted before the file is looked for, so the entry remains although the document
  // was not found.
  EXPECT_EQ(program.document.historyDepth, 1);
  EXPECT_EQ(program.document.history[0].historyFile, "TEST.QVF");
  bool shown = false;
  for (int r = 1; r <= 25; ++r)
    shown = shown || trimmedRow(r).find("File OTHER.QVF not found.") != std::string::npos;
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace qv::test
