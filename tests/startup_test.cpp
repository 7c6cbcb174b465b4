/*
 * Takes the program through its start-up with scripted keys: title screen, colour question, colour
 * check, entry of two colour pairs, then mouse, legends and the document named on the command
 * line. runFrom returns false when the keys run out and the program waits for more, and the screen
 * and the program's fields are examined at that point. Each run from Step::startProgram begins at
 * the title screen again, so a test of a later screen must give all the answers that lead to it.
 * The rules for a typed colour pair and for a document name are also tested alone, without the
 * screens before them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/startup.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

// A row of text that starts at `column`.
std::string from(int column, const std::string& text) {
  // Columns count from 1, so from(35, ...) puts 34 blanks first. A column of 0 would wrap round to
  // a huge length.
  return std::string(static_cast<std::size_t>(column - 1), ' ') + text;
}

// 27 characters with the final blank, which is why the cursor is expected in column 28 after it.
const std::string prompt = "Input the two numbers now: ";

class StartupTest : public ProgramTest {
 protected:
  // The colour attribute of a sample, as the entry screen writes it.
  static Attribute pair(int foreground, int background) {
    return makeAttribute(foreground, background);
  }
  // Every cell of `text` on row r from column c, in attribute a.
  void expectText(int r, int c, const std::string& text, Attribute a) {
    // A wrong text ends this helper before the colours are compared, but the calling test goes on.
    ASSERT_EQ(row(r).substr(static_cast<std::size_t>(c - 1), text.size()), text) << "row " << r;
    for (std::size_t i = 0; i < text.size(); ++i)
      EXPECT_EQ(attributeAt(r, c + static_cast<int>(i)), a)
          << "row " << r << " column " << c + static_cast<int>(i);
  }
};

TEST_F(StartupTest, TitleScreenAndColourQuestion) {
  EXPECT_FALSE(runFrom(Step::startProgram));  // waits at the colour question

  const std::string name = " Quorvane Generator ";
  // As long as the name with its blanks, 20 characters, so the box with its two sides takes
  // columns 29 to 50.
  const std::string rule(name.size(), '\xCD');
  const std::vector<std::string> golden = {
      from(35, "Presenting"),
      "",
      from(29, "\xC9" + rule + "\xBB"),
      from(29, "\xBA" + name + "\xBA"),
      from(29, "\xC8" + rule + "\xBC"),
      "",
      from(34, "Version 6.0"),
      "",
      from(39, "by"),
      from(36, "Tavelmoor"),
  };
  for (int r = 1; r <= 24; ++r) {
    // Rows 11 to 24 lie past the end of `golden` and must be blank.
    const std::string expected =
        r <= static_cast<int>(golden.size()) ? golden[static_cast<std::size_t>(r - 1)] : "";
    EXPECT_EQ(trimmedRow(r), expected) << "row " << r;
    for (int c = 1; c <= 80; ++c) {
      // The box, its blanks included, and the version are light cyan; the rest bright white.
      const bool cyan = r >= 3 && r <= 7 && c <= static_cast<int>(expected.size()) &&
                        c > static_cast<int>(expected.find_first_not_of(' '));
      // All 80 columns are compared, blanks too. On row 3 the first 28 cells are bright white and
      // cyan starts at column 29. Row 6 is empty, so the length test fails for every column and
      // the whole row is bright white.
      ASSERT_EQ(attributeAt(r, c), cyan ? pair(11, 0) : pair(15, 0))
          << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(trimmedRow(25), from(22, "Do you have a color monitor (Y/N)?"));
  expectText(25, 22, "Do you have a color monitor (Y/N)?", pair(14, 0));
}

struct MonitorCase {
  const char* answer;
  // -1 for yes and 0 for no.
  std::int32_t colorMonitor;
  Attribute link;      // the link words of the colour check
  Attribute question;  // "Is this OK (Y/N)? "
};

class ColourQuestionTest : public StartupTest, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(ColourQuestionTest, AnswerChoosesLinkAndMessageColours) {
  const MonitorCase c = GetParam();
  // None of these values, nor the 5 below, is one that the test expects, so values left over from
  // before the run would show up as failures.
  program.colors = ColorScheme{1, 2, 3, 4};  // start-up sets its own start values
  program.colorMonitor = 5;
  keys.add(c.answer);
  EXPECT_FALSE(runFrom(Step::startProgram));  // waits at "Is this OK"

  EXPECT_EQ(program.colorMonitor, c.colorMonitor);
  for (int r : {1, 2, 3, 4, 6, 8, 10, 24})
    EXPECT_EQ(trimmedRow(r), "") << "row " << r;
  EXPECT_EQ(trimmedRow(5), from(27, "Normal text looks like this."));
  expectText(5, 27, "Normal text looks like this.", pair(15, 0));
  EXPECT_EQ(trimmedRow(7), from(28, "Link words look like this."));
  expectText(7, 28, "Link words look like this.", c.link);
  // The untrimmed row is compared: 30 blanks, 18 characters of question and 32 blanks make the
  // full 80, so nothing may be left behind the question.
  EXPECT_EQ(row(9), from(31, "Is this OK (Y/N)? ") + std::string(32, ' '));
  expectText(9, 31, "Is this OK (Y/N)? ", c.question);
  // Row 25 keeps the colour question.
  EXPECT_EQ(trimmedRow(25), from(22, "Do you have a color monitor (Y/N)?"));
}

// The attributes are given as bytes, background in the high half and foreground in the low: 0x70
// is 0 on 7, 0x0B is 11 on 0. Both letter cases must give the same result.
INSTANTIATE_TEST_SUITE_P(
    Answers, ColourQuestionTest,
    ::testing::Values(MonitorCase{"n", 0, 0x70, 0x0F}, MonitorCase{"N", 0, 0x70, 0x0F},
                      MonitorCase{"y", -1, 0x0B, 0x0E}, MonitorCase{"Y", -1, 0x0B, 0x0E}),
    namedBy([](const MonitorCase& c) { return std::string("answer ") + c.answer; }));

TEST_F(StartupTest, OtherKeysAreIgnoredByBothQuestions) {
  // Only the final Y counts. If one of the keys before it were taken as a no, colorMonitor would
  // be 0.
  keys.add("a<Esc><Enter> <Up>Y");
  EXPECT_FALSE(runFrom(Step::startProgram));
  EXPECT_EQ(program.colorMonitor, -1);
  EXPECT_EQ(trimmedRow(5), from(27, "Normal text looks like this."));

  keys.add("q<Esc><Enter>");
  EXPECT_FALSE(runFrom(Step::startProgram));
  // Still at the title screen: none of the keys answered.
  EXPECT_EQ(trimmedRow(1), from(35, "Presenting"));
}

TEST_F(StartupTest, OtherKeysAreIgnoredAtIsThisOk) {
  // The y answers the colour question; the keys after it reach "Is this OK" and must neither
  // accept the colours nor open the entry screen.
  keys.add("y<Esc><Enter>x1");
  EXPECT_FALSE(runFrom(Step::startProgram));
  EXPECT_EQ(trimmedRow(9), from(31, "Is this OK (Y/N)?"));
  EXPECT_EQ(trimmedRow(16), "");  // no colour entry screen
}

TEST_F(StartupTest, ColourEntryScreenForNormalText) {
  // The n refuses the colours shown by the check, which leads to the entry screen.
  keys.add("yn");
  EXPECT_FALSE(runFrom(Step::startProgram));  // waits for the typed line

  // Rows 3 to 12: the 120 samples " f, b " in order, each in its own colours; a row ends once
  // the cursor stands right of column 73.
  int r = 3;
  int c = 1;
  // Checks row r from column c to 80. Both are captured by reference, so each call uses the place
  // the loop has reached.
  auto restOfRowBlank = [&] {
    EXPECT_EQ(row(r).substr(static_cast<std::size_t>(c - 1)),
              std::string(static_cast<std::size_t>(81 - c), ' '))
        << "row " << r;
  };
  // 16 foregrounds by 8 backgrounds are 128 pairs; the 8 with equal numbers are left out, which
  // leaves 120.
  for (int f = 0; f <= 15; ++f) {
    for (int b = 0; b <= 7; ++b) {
      if (f == b) continue;
      const std::string sample = " " + std::to_string(f) + ", " + std::to_string(b) + " ";
      expectText(r, c, sample, pair(f, b));
      c += static_cast<int>(sample.size());
      // A sample is 6 columns wide, or 7 from foreground 10 on. Twelve narrow ones leave the
      // cursor at 73, which is not yet past the limit, so a thirteenth follows and the row ends
      // with the cursor at 79. A row of wide ones ends after eleven, at 78.
      if (c > 73) {
        restOfRowBlank();
        ++r;
        c = 1;
      }
    }
  }
  // The last row holds ten wide samples and leaves the cursor at 71, so the loop does not move on
  // to row 13. The blank check after this covers columns 71 to 80.
  EXPECT_EQ(r, 12);
  restOfRowBlank();
  // A fixed point that does not depend on the loop above: the eighth sample of row 10, in columns
  // 50 to 56.
  EXPECT_EQ(row(10).substr(49, 7), " 12, 7 ");

  for (int blank : {1, 2, 13, 14, 15, 18, 19, 21, 24})
    EXPECT_EQ(trimmedRow(blank), "") << "row " << blank;
  EXPECT_EQ(trimmedRow(16),
            from(8, "Input the two numbers (separated by a comma) shown in the color"));
  expectText(17, 28, "you want for ", pair(15, 0));
  // The words that name the pair being asked for stand out in the link colours, here 11 on 0; the
  // text around them is in the normal colours.
  expectText(17, 41, "normal text", pair(11, 0));
  expectText(17, 52, ".", pair(15, 0));
  EXPECT_EQ(trimmedRow(17), from(28, "you want for normal text."));
  EXPECT_EQ(trimmedRow(20), "Input the two numbers now:");
  EXPECT_EQ(screen.row(), 20);
  EXPECT_EQ(screen.column(), 28);
}

TEST_F(StartupTest, NoAtTheCheckAsksBothPairsThenChecksAgain) {
  // One pair only, so the program stops at the second entry screen, the one for link words.
  keys.add("yn14,1<Enter>");
  EXPECT_FALSE(runFrom(Step::startProgram));
  EXPECT_EQ(trimmedRow(17), from(28, "you want for link words."));
  expectText(17, 41, "link words", pair(11, 0));  // still the old link colours

  // From the start again, now with both answers.
  keys.add("yn14,1<Enter>12,7<Enter>");
  EXPECT_FALSE(runFrom(Step::startProgram));
  EXPECT_EQ(program.colors.normalForeground, 14);
  EXPECT_EQ(program.colors.normalBackground, 1);
  EXPECT_EQ(program.colors.linkForeground, 12);
  EXPECT_EQ(program.colors.linkBackground, 7);
  expectText(5, 27, "Normal text looks like this.", pair(14, 1));  // yellow on blue
  expectText(7, 28, "Link words look like this.", pair(12, 7));
  // The question keeps its message colours; the pairs just typed apply only to the two sample
  // lines.
  expectText(9, 31, "Is this OK (Y/N)? ", pair(14, 0));
  EXPECT_EQ(trimmedRow(17), "");
}

// 7,7 is well formed and in range, so it is not answered with "Redo from start": the bell rings
// and the screen is drawn afresh, with the samples back on row 3 and the prompt on row 20.
TEST_F(StartupTest, EqualNumbersBeepAndShowTheScreenAgain) {
  keys.add("yn7,7<Enter>");
  EXPECT_FALSE(runFrom(Step::startProgram));
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(trimmedRow(17), from(28, "you want for normal text."));
  EXPECT_EQ(trimmedRow(20), "Input the two numbers now:");
  EXPECT_EQ(trimmedRow(21), "");
  expectText(3, 1, " 0, 1 ", pair(0, 1));
  EXPECT_EQ(screen.row(), 20);

  // 7,7 and 3,3 are each refused once. The refusal of 3,3 repeats only the question for link
  // words: the 14,1 typed before it stays.
  keys.add("yn7,7<Enter>14,1<Enter>3,3<Enter>3,5<Enter>y");
  // A new screen starts its bell count again, so the two bells expected below belong to this run
  // alone.
  screen = TextScreen{};
  EXPECT_FALSE(runFrom(Step::startProgram));
  EXPECT_EQ(screen.bells(), 2);
  EXPECT_EQ(program.colors.normalForeground, 14);
  EXPECT_EQ(program.colors.normalBackground, 1);
  EXPECT_EQ(program.colors.linkForeground, 3);
  EXPECT_EQ(program.colors.linkBackground, 5);
}

TEST_F(StartupTest, BadLinesAreAnsweredWithRedoFromStart) {
  // Each line breaks one limit: 9 is above the highest background, 7, and 99 above the highest
  // foreground, 15.
  for (const char* line : {"15,9", "99,0"}) {
    SCOPED_TRACE(line);
    keys.add(std::string("yn") + line + "<Enter>");
    EXPECT_FALSE(runFrom(Step::startProgram));
    // The refused line stays where it was typed, the message goes below it and the prompt is
    // repeated on row 22, without a bell.
    EXPECT_EQ(trimmedRow(20), prompt + line);
    EXPECT_EQ(trimmedRow(21), "Redo from start");
    EXPECT_EQ(trimmedRow(22), "Input the two numbers now:");
    EXPECT_EQ(screen.row(), 22);
    EXPECT_EQ(screen.column(), 28);
    EXPECT_EQ(screen.bells(), 0);
  }
}

TEST_F(StartupTest, RedoFromStartScrollsWithinTheTextArea) {
  // Each refused line takes two rows, the prompt with its text and the message. From row 20, a and
  // b fill rows 20 to 23 and the third prompt stands on row 24; c and d then scroll twice each.
  // That is four scrolls, after which c is on row 20, d on row 22 and the new prompt on row 24.
  keys.add("yna<Enter>b<Enter>c<Enter>d<Enter>");
  EXPECT_FALSE(runFrom(Step::startProgram));
  EXPECT_EQ(trimmedRow(20), prompt + "c");
  EXPECT_EQ(trimmedRow(21), "Redo from start");
  EXPECT_EQ(trimmedRow(22), prompt + "d");
  EXPECT_EQ(trimmedRow(23), "Redo from start");
  EXPECT_EQ(trimmedRow(24), "Input the two numbers now:");
  // Row 25 is outside the scrolled area, so the colour question stays.
  EXPECT_EQ(trimmedRow(25), from(22, "Do you have a color monitor (Y/N)?"));
  // The samples have moved up with the rest of rows 1 to 24.
  expectText(1, 1, " 3, 6 ", pair(3, 6));  // row 5 before four scrolls

  keys.add("14,1<Enter>");
  EXPECT_FALSE(runFrom(Step::startProgram));
  // A good line is still accepted after the scrolling, and the next entry screen is drawn at its
  // usual rows: the text for link words is on row 17 again.
  keys.add("yna<Enter>b<Enter>c<Enter>d<Enter>14 , 1<Enter>");
  EXPECT_FALSE(runFrom(Step::startProgram));
  EXPECT_EQ(trimmedRow(17), from(28, "you want for link words."));
}

// A typed line of the colour entry screen and what it gives; nothing for a refused line.
struct LineCase {
  const char* line;
  std::optional<ColourPair> expected;
};

class ColourLineTest : public ::testing::TestWithParam<LineCase> {};

// Calls readColourPair directly, so only the reading of the line is tested, not the bell or the
// screen.
TEST_P(ColourLineTest, TwoWholeNumbersInRange) {
  EXPECT_EQ(readColourPair(GetParam().line), GetParam().expected) << GetParam().line;
}

constexpr std::nullopt_t refused = std::nullopt;

// Pairs at the limits stand against those just past them: 15,0 and 0,7 are taken, 16,0 and 15,8
// refused. A plus sign and leading zeros are allowed, blanks inside a number are not. 4294967310
// is 2^32 + 14 and would pass as 14 if it were cut to 32 bits; the number of twenty nines does not
// fit in 64 bits either.
INSTANTIATE_TEST_SUITE_P(
    Lines, ColourLineTest,
    ::testing::Values(LineCase{"14,1", ColourPair{14, 1}},
                      LineCase{"  14 ,  1  ", ColourPair{14, 1}},  // blanks around each number
                      LineCase{"0,7", ColourPair{0, 7}}, LineCase{"15,0", ColourPair{15, 0}},
                      LineCase{"+3,05", ColourPair{3, 5}},
                      LineCase{"7,7", ColourPair{7, 7}},  // equal: the screen refuses them
                      LineCase{"", refused}, LineCase{",", refused}, LineCase{"14", refused},
                      LineCase{"14,", refused}, LineCase{",1", refused}, LineCase{"14 1", refused},
                      LineCase{"1 4,1", refused}, LineCase{"14;1", refused},
                      LineCase{"14,1,2", refused}, LineCase{"1.5,2", refused},
                      LineCase{"a,b", refused}, LineCase{"+,1", refused},
                      LineCase{"- 1,0", refused}, LineCase{"16,0", refused},
                      LineCase{"15,8", refused}, LineCase{"15,9", refused},
                      LineCase{"99,0", refused}, LineCase{"-1,0", refused},
                      LineCase{"0,-1", refused}, LineCase{"99999999999999999999,0", refused},
                      LineCase{"4294967310,0", refused}),
    numberedBy([](const LineCase& c) { return std::string("line ") + c.line; }));

struct MouseCase {
  bool present;
  std::int32_t expected;
};

class StartupEndTest : public StartupTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(StartupEndTest, DetectsTheMouseSetsTheLegendsAndOpensTheNamedDocument) {
  mouse.present = GetParam().present;
  // Neither -1 nor 0, so the test sees whether start-up sets the field. The two texts below are
  // emptied for the same reason.
  program.mousePresent = 7;
  program.view.legendText.clear();
  program.view.commandBarText.clear();
  program.commandLineTail = "guide";
  // No to the colour monitor, yes to the colours shown: the shortest way past the questions.
  keys.add("ny");
  EXPECT_FALSE(runFrom(Step::startProgram));  // GUIDE.QVF is not here: the trap asks again
  EXPECT_EQ(program.mousePresent, GetParam().expected);
  // Exactly one call, with 0, is expected whether a mouse is present or not.
  EXPECT_EQ(mouse.calls, std::vector<int>{0});
  EXPECT_EQ(program.view.legendText, commandBar);
  EXPECT_EQ(program.view.commandBarText, commandBar);
  EXPECT_TRUE(program.trapInstalled);
  // The name typed in small letters has been put in capitals and given its extension by the time
  // the file is looked for.
  EXPECT_EQ(program.document.controlFileName, "GUIDE.QVF");
}

INSTANTIATE_TEST_SUITE_P(Mouse, StartupEndTest,
                         ::testing::Values(MouseCase{true, -1}, MouseCase{false, 0}),
                         namedBy([](const MouseCase& c) {
                           return c.present ? "with a mouse" : "without a mouse";
                         }));

TEST_F(StartupTest, NoNameShowsTheFileTypeMenu) {
  // The second y accepts the colours at once, so no entry screen comes before the menu.
  keys.add("yy");
  EXPECT_FALSE(runFrom(Step::startProgram));  // waits at "File type? "
  EXPECT_EQ(trimmedRow(8), from(28, "Select file type to load:"));
  EXPECT_EQ(trimmedRow(15), from(30, "File type?"));
}

struct NameCase {
  const char* tail;
  Step next;
  const char* name;
};

class OpenByNameTest : public StartupTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OpenByNameTest, NameRules) {
  const NameCase c = GetParam();
  // The step takes the name from this field and writes its result back there: the name in capitals
  // without .QVF, or an empty string when it is refused.
  program.document.controlFileName = c.tail;
  // Compared by name, so a failure prints readable steps.
  EXPECT_EQ(stepName(run(program, Step::openDocumentByName)), stepName(c.next));
  EXPECT_EQ(program.document.controlFileName, c.name);
}

// A name without an extension and one with .QVF in any mix of cases give the same GUIDE. Any other
// ending, even a bare dot, leads to the menu, as does an empty name.
INSTANTIATE_TEST_SUITE_P(Names, OpenByNameTest,
                         ::testing::Values(NameCase{"GUIDE", Step::readControlFile, "GUIDE"},
                                           NameCase{"guide", Step::readControlFile, "GUIDE"},
                                           NameCase{"GUIDE.QVF", Step::readControlFile, "GUIDE"},
                                           NameCase{"guide.qvf", Step::readControlFile, "GUIDE"},
                                           NameCase{"Guide.QvF", Step::readControlFile, "GUIDE"},
                                           NameCase{"GUIDE.TXT", Step::showFileTypeMenu, ""},
                                           NameCase{"GUIDE.", Step::showFileTypeMenu, ""},
                                           NameCase{"GUIDE.QV", Step::showFileTypeMenu, ""},
                                           // ".QVF" inside the name is not its extension
                                           NameCase{"GUIDE.QVF.BAK", Step::showFileTypeMenu, ""},
                                           NameCase{"", Step::showFileTypeMenu, ""}),
                         numberedBy([](const NameCase& c) {
                           return std::string("tail ") + c.tail;
                         }));

}  // namespace
}  // namespace qv::test
