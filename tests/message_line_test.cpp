/*
 * Drives the routines that write messages and ask questions on an 80-column screen, then checks
 * the characters, attributes and cursor position they leave. A test places the cursor where a
 * routine starts from it, queues the keys, makes the call and reads the rows back. Keys must be
 * queued first, because the asking routines read them until they have an answer. If the script
 * ends before that, ScriptExhausted leaves the call, which lets a test look at a line still being
 * edited.
 */
#include <gtest/gtest.h>

#include "shell/message_line.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class MessageLineTest : public ProgramTest {};

// Counts columns from 1. A blank row gives 0, which is no column, so a missing message cannot pass
// for a centred one.
int firstColumnOf(const std::string& row) {
  return static_cast<int>(row.find_first_not_of(' ')) + 1;
}

TEST_F(MessageLineTest, CentringRulesOfBothRoutines) {
  struct Case {
    std::size_t length;
    int showMessageColumn;
    int printCentredColumn;
  };
  // Both columns come from (80 - length) / 2 and differ only in how a half is rounded. For 27
  // characters that is 26.5: showMessage rounds up to 27, printCentred goes to the even 26. For 25
  // it is 27.5, and both give 28.
  for (const Case c :
       {Case{27, 27, 26}, Case{28, 26, 26}, Case{25, 28, 28}, Case{78, 1, 1}, Case{1, 40, 40}}) {
    const std::string text(c.length, 'x');
    showMessage(program, text);
    EXPECT_EQ(firstColumnOf(row(25)), c.showMessageColumn) << c.length << " characters";
    screen.locate(5, 1);
    printCentred(program, text);
    EXPECT_EQ(firstColumnOf(row(5)), c.printCentredColumn) << c.length << " characters";
    EXPECT_EQ(screen.row(), 6);
    EXPECT_EQ(screen.column(), 1);
    screen.clearTextArea();
  }
}

std::string centred(const std::string& row) {
  const auto first = row.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

TEST_F(MessageLineTest, MessagesWiderThanTheScreenGoOnOverTheNextRows) {
  const std::string name = "A-VERY-LONG-DIRECTORY-NAME/WITH-ANOTHER-LONG-PART/AND-THE-FILE.TXT";
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  };
  // A row breaks at a blank where it can: "The file " and the name take 75 columns, so "specified"
  // no longer fits in 80. A word longer than a row is cut at 80, so 200 characters give 80, 80 and
  // 40.
  const Case cases[] = {
      {"The file " + name + " specified by BOOK.QVF",
       {"The file " + name, "specified by BOOK.QVF"}},
      {std::string(100, 'x'), {std::string(80, 'x'), std::string(20, 'x')}},
      {std::string(80, 'x') + " end", {std::string(80, 'x'), "end"}},
      {std::string(200, 'y'), {std::string(80, 'y'), std::string(80, 'y'), std::string(40, 'y')}},
  };
  for (const Case& c : cases) {
    screen.clearTextArea();
    screen.locate(5, 1);
    printCentred(program, c.text);
    std::vector<std::string> shown;
    for (int r = 5; r < 5 + static_cast<int>(c.rows.size()); ++r)
      shown.push_back(centred(row(r)));
    EXPECT_EQ(shown, c.rows) << c.text;
    EXPECT_EQ(screen.row(), 5 + static_cast<int>(c.rows.size())) << c.text;
    EXPECT_EQ(screen.column(), 1);
  }
  // Each row is centred on its own.
  screen.clearTextArea();
  screen.locate(5, 1);
  printCentred(program, "The file " + name + " specified by BOOK.QVF");
  // The second row has 21 characters, and (80 - 21) / 2 = 29.5 becomes 30 under either rounding.
  EXPECT_EQ(firstColumnOf(row(6)), 30);

  // On row 25 the message begins on the row above and ends on row 25.
  program.colorMonitor = -1;
  screen.clearTextArea();
  showMessage(program, "The file " + name + " lies outside this directory.");
  EXPECT_EQ(centred(row(24)), "The file " + name + " lies");  // 80 characters
  EXPECT_EQ(centred(row(25)), "outside this directory.");
  // The upper row is full, so its column 1 belongs to the message and must have the message colour
  // too.
  EXPECT_EQ(attributeAt(24, 1), makeAttribute(14, 0));
}

TEST_F(MessageLineTest, RowsFromColumnOneGoOnEveryEightyCharacters) {
  screen.locate(3, 1);
  printRows(program, std::string(80, 'a') + std::string(10, 'b'));
  EXPECT_EQ(row(3), std::string(80, 'a'));
  EXPECT_EQ(trimmedRow(4), std::string(10, 'b'));
  EXPECT_EQ(screen.row(), 5);
  // An empty text still uses up one row.
  printRows(program, "");
  EXPECT_EQ(screen.row(), 6);
}

TEST_F(MessageLineTest, ShowMessageBlanksRowTwentyFiveYellowAndHidesTheCursor) {
  program.colorMonitor = -1;
  screen.locate(25, 1);
  // Fills the row first, so that the check for blanks proves the old text was removed.
  screen.print(std::string(80, 'z'));
  showMessage(program, "");
  EXPECT_EQ(trimmedRow(25), "");
  for (int c = 1; c <= 80; ++c)
    EXPECT_EQ(attributeAt(25, c), 0x0E);
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.foreground(), program.colors.normalForeground);
  showMessage(program, "Searching.");
  // Ten characters start in column (80 - 10) / 2 = 35, so this is the attribute of the first
  // letter.
  EXPECT_EQ(attributeAt(25, 35), makeAttribute(14, 0));
}

TEST_F(MessageLineTest, BackIsDimmedOnlyOnTheCommandBarWithAnEmptyHistory) {
  program.colorMonitor = -1;
  const Attribute message = makeAttribute(14, 0);
  const Attribute dimmed = makeAttribute(7, 0);
  showMessage(program, commandBar);
  for (int c = 39; c <= 44; ++c)
    EXPECT_EQ(attributeAt(25, c), dimmed) << "column " << c;
  EXPECT_EQ(attributeAt(25, 32), message);
  EXPECT_EQ(row(25).substr(38, 6), "<B>ack");

  // The same six characters in another message must keep the message colour.
  showMessage(program, "The word <B>ack without the jump before it");
  for (int c = 1; c <= 80; ++c)
    ASSERT_NE(attributeAt(25, c), dimmed);

  program.document.historyDepth = 1;
  showMessage(program, commandBar);
  for (int c = 39; c <= 44; ++c)
    EXPECT_EQ(attributeAt(25, c), message) << "column " << c;
}

TEST_F(MessageLineTest, WaitForSpaceBarIgnoresOtherKeysAndEscapeEndsTheProgram) {
  keys.add("a<Enter> ");
  waitForSpaceBar(program, "String not found. ");
  EXPECT_EQ(trimmedRow(25),
            std::string(16, ' ') + "String not found. Press space bar to continue.");
  EXPECT_TRUE(keys.empty());

  keys.add("x<Esc> ");
  EXPECT_THROW(waitForSpaceBar(program, ""), EndProgram);
  // The blank after Escape is still queued, which shows that the wait ended at Escape and read no
  // further.
  EXPECT_FALSE(keys.empty());
}

TEST_F(MessageLineTest, AskYesNoTakesEitherCaseAndNothingElse) {
  // Escape is skipped here like the other wrong keys, whereas waitForSpaceBar ends the program on
  // it.
  keys.add("<Esc>q<Enter>y");
  screen.locate(9, 1);
  EXPECT_TRUE(askYesNo(program, "Is this OK"));
  // Column 31 is the start for 18 characters, one more than the 17 that can be seen in the row.
  EXPECT_EQ(firstColumnOf(row(9)), 31);
  EXPECT_EQ(trimmedRow(9), std::string(30, ' ') + "Is this OK (Y/N)?");
  keys.add("n");
  EXPECT_FALSE(askYesNo(program, "Again"));
}

TEST_F(MessageLineTest, AskLineEditsAndEchoesAtTheCursor) {
  screen.locate(3, 1);
  // The text goes from "helo" to "hello", "hello!", "hello?" and "ello?", and ends as "Hello?".
  keys.add("helo<Left>l<End>!<BS>?<Home><Del>H<Enter>");
  EXPECT_EQ(askLine(program, "File name"), "Hello?");
  EXPECT_EQ(trimmedRow(3), "File name? Hello?");
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.column(), 1);

  keys.add("<Enter>");
  EXPECT_EQ(askLineAfter(program, "Input the two numbers now: "), "");
}

TEST_F(MessageLineTest, AskLineTakesALongAnswerAndScrollsItInTheRow) {
  std::string typed;
  for (int n = 0; n < 30; ++n)
    typed += "word" + std::to_string(n % 10) + " ";  // 180 characters
  screen.locate(25, 1);
  keys.add(typed);
  keys.add("<Home>>");
  // No Enter is queued, so the call breaks off with the row as the last key left it. The prompt
  // takes 11 columns and ">" one, which leaves 68 for the typed text.
  EXPECT_THROW(askLine(program, "File name"), ScriptExhausted);
  // Home shows the start again, the cursor on the first character of the field.
  EXPECT_EQ(row(25), "File name? >" + typed.substr(0, 68));
  EXPECT_EQ(screen.column(), 13);

  screen.locate(25, 1);
  keys.add(typed + "<Home>><End><Enter>");
  EXPECT_EQ(askLine(program, "File name"), ">" + typed);
  screen.locate(25, 1);
  keys.add(typed + "<Left><Left>");
  EXPECT_THROW(askLine(program, "File name"), ScriptExhausted);
  // The end of a long answer is in view, the cursor stays inside the row.
  EXPECT_EQ(row(25), "File name? " + typed.substr(typed.size() - 68) + " ");
  EXPECT_EQ(screen.row(), 25);
  // With the cursor behind the last character, 68 characters and one free cell fill columns 12 to
  // 80. Two steps left from column 80 give 78.
  EXPECT_EQ(screen.column(), 78);
}

TEST_F(MessageLineTest, AskLineStopsAtItsLimitWithTheBell) {
  screen.locate(25, 1);
  keys.add(std::string(maxAnswerLength + 10, 'x') + "<BS>yz<Enter>");
  const int bells = screen.bells();
  EXPECT_EQ(askLine(program, "File name"), std::string(maxAnswerLength - 1, 'x') + "y");
  // Ten characters too many ring ten times. The backspace makes room for "y", and "z" rings once
  // more.
  EXPECT_EQ(screen.bells(), bells + 11);
}

TEST_F(MessageLineTest, PastedTextIsTypedWithoutItsLineEnds) {
  screen.locate(25, 1);
  // The line ends and the tab inside the paste are dropped and do not finish the answer; only the
  // Enter key after it does.
  keys.add("a<paste:line one\r\nline\ttwo\n>z<Enter>");
  EXPECT_EQ(askLine(program, "File name"), "aline onelinetwoz");
}

TEST_F(MessageLineTest, APromptTooLongForTheRowIsCutShort) {
  screen.locate(25, 30);
  keys.add("abc<Enter>");
  EXPECT_EQ(askLine(program, std::string(60, 'p')), "abc");
  // Columns 71 to 80 are kept for the answer. From column 30 that leaves 41 for the prompt: 38
  // characters and the three dots.
  EXPECT_EQ(row(25).substr(29), std::string(38, 'p') + "...abc" + std::string(7, ' '));

  // A caller that has written past the field's start loses the end of its prompt.
  screen.locate(25, 1);
  screen.print(std::string(75, 'q'));
  keys.add("typed<Enter>");
  // The cursor stands at column 76, yet the field still begins at 71, so the answer covers the
  // last five characters already written.
  EXPECT_EQ(askLineAfter(program, ""), "typed");
  EXPECT_EQ(row(25), std::string(70, 'q') + "typed" + std::string(5, ' '));
}

}  // namespace
}  // namespace qv::test
