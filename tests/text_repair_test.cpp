#include "document/text_repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include "platform/text/cp437.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

const std::string withDefaults = "y<Enter><Enter><Enter>";

// Four-letter words "aaaa bbbb ..." from one letter to another, joined by blanks.
std::string words(char first, char last) {
  std::string text;
  for (char c = first; c <= last; ++c)
    text += (text.empty() ? "" : " ") + std::string(4, c);
  return text;
}

// A line of 100 characters: blanks at 5, 10, ..., 95.
const std::string hundred = words('a', 's') + " ttttt";

std::string stripped(const std::string& row) {
  const auto first = row.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

class TextRepairTest : public ProgramTest {
 protected:
  // Opens the file as a new text file and types `script` at the repair.
  bool open(const std::string& bytes, const std::string& script,
            const std::string& typedName = "T.TXT") {
    writeFile(typedName, bytes);
    program.chosenFileName = typedName;
    keys.add(script);
    return runToCommandLoop(Step::examineTextFile);
  }
  std::vector<std::string> trimmedRows(int first, int last) const {
    std::vector<std::string> rows;
    for (int r = first; r <= last; ++r)
      rows.push_back(trimmedRow(r));
    return rows;
  }
  bool shows(const std::string& text) const {
    for (int r = 1; r <= TextScreen::rows; ++r)
      if (stripped(row(r)) == text) return true;
    return false;
  }
};

// The rewriting rules and the decisions for today's text files, each a file opened through the
// examination, repaired with the answers typed, and examined and loaded again.
struct RewriteCase {
  const char* name;
  std::string bytes;
  std::string answers;  // typed after Y: TAB width, left margin, right margin
  std::vector<std::string> lines;
};

const RewriteCase rewriteCases[] = {
    {"HundredCharactersWithTheDefaults",
     hundred + "\r\n",
     "<Enter><Enter><Enter>",
     {words('a', 'o'), "pppp qqqq rrrr ssss ttttt"}},
    {"LeftMarginFourGivesWidth76OnEveryLine",
     hundred + "\r\nshort\r\n\tx\r\n",
     "<Enter>4<Enter><Enter>",
     {"    " + words('a', 'n'), "    oooo pppp qqqq rrrr ssss ttttt", "    short", "       x"}},
    // With a width of 80 the blank at 80 would be the break.
    {"RightMarginZeroGives79",
     hundred + "\r\n",
     "<Enter><Enter>0<Enter>",
     {words('a', 'o'), "pppp qqqq rrrr ssss ttttt"}},
    {"RightMarginTenGives70",
     hundred + "\r\n",
     "<Enter><Enter>10<Enter>",
     {words('a', 'n'), "oooo pppp qqqq rrrr ssss ttttt"}},
    {"TabWidthZeroRemovesTabs", "a\tb\t\tc\r\n", "0<Enter><Enter><Enter>", {"abc"}},
    {"UnbrokenLinesKeepTrailingBlanksAndFormFeeds",
     "page one\fpage two\t\r\n\f\r\n",
     "<Enter><Enter><Enter>",
     {"page one\fpage two   ", "\f"}},
    {"NulDroppedAndControlCharactersRemoved",
     std::string("ab\0c\x01"
                 "d\x1B[0m\x7F\t\r\n",
                 14),
     "<Enter><Enter><Enter>",
     {"abcd[0m\x7F   "}},
    {"EndOfTextMarkEndsTheText",
     "kept\tline\r\n\x1A"
     "after the mark\t\r\n",
     "<Enter><Enter><Enter>",
     {"kept   line"}},
    // Only a line longer than the width is broken: one of exactly the width keeps its blanks.
    {"LinesOfExactlyTheWidthAreKeptWhole",
     words('a', 'p') + "\r\n" + words('a', 'o') + "\tx\r\n",
     "<Enter><Enter><Enter>",
     {words('a', 'p'), words('a', 'o') + "   x"}},
    {"ALineOfExactlyTheWidthWithAMarginIsKeptWhole",
     words('a', 'm') + "\tabcde\r\n",
     "<Enter>4<Enter><Enter>",
     {"    " + words('a', 'm') + "   abcde"}},
    {"WordLongerThanTheWidthIsCut",
     std::string(100, 'x') + " end\r\n",
     "<Enter><Enter><Enter>",
     {std::string(79, 'x'), std::string(21, 'x') + " end"}},
    // The margin's blanks are no place to break: that would give the same line again.
    {"WordLongerThanTheWidthWithAMargin",
     std::string(100, 'x') + "\r\n",
     "<Enter>4<Enter><Enter>",
     {"    " + std::string(72, 'x'), "    " + std::string(28, 'x')}},
    {"BlanksBeforeALongWordBreakThere",
     "   " + std::string(90, 'u') + "\r\n",
     "<Enter><Enter><Enter>",
     {"", std::string(79, 'u'), std::string(11, 'u')}},
    {"BlanksAtTheBreakAreDropped",
     std::string(76, 'k') + "  \t" + "next\r\n",
     "<Enter><Enter><Enter>",
     {std::string(76, 'k'), "  next"}},
    // This platform's line ends.
    {"LineFeedOnlyParagraphsKeepTheirLines",
     "First paragraph, line one\nline two\n\nSecond paragraph\twith a TAB\nlast line\n",
     "<Enter><Enter><Enter>",
     {"First paragraph, line one", "line two", "", "Second paragraph   with a TAB", "last line"}},
    {"MixedCrLfAndLf",
     "one\r\ntwo\nthree\r\n\nfive\tx",
     "<Enter><Enter><Enter>",
     {"one", "two", "three", "", "five   x"}},
    {"CrAloneEndsALine", "mac\rline\r\tend\r", "<Enter><Enter><Enter>", {"mac", "line", "   end"}},
    {"LineFeedThenCrIsTwoLineEnds", "a\n\rb\t\n", "<Enter><Enter><Enter>", {"a", "", "b   "}},
    // UTF-8 becomes code page 437; a file that is not UTF-8 keeps its bytes.
    {"Utf8BecomesCodePage437",
     "caf\xC3\xA9 Stra\xC3\x9F"
     "e \xC2\xBD \xE2\x94\x80\xE2\x94\x80 \xF0\x9F\x98\x80 \xCE\xB1\xCF\x80\n"
     "\tend\n",
     "<Enter><Enter><Enter>",
     {"caf\x82 Stra\xE1"
      "e \xAB \xC4\xC4 ? \xE0\xE3",
      "   end"}},
    {"Utf8ByteOrderMarkIsDropped",
     "\xEF\xBB\xBFna\xC3\xAFve\tx\n",
     "<Enter><Enter><Enter>",
     {"na\x8Bve   x"}},
    // Each character counts once for the width, whatever its length in UTF-8.
    {"Utf8LineIsMeasuredInCharacters",
     std::string(39, 'a') + "\xC3\xA9" + std::string(38, 'b') + " \xC3\xA9t\xC3\xA9\n",
     "<Enter><Enter><Enter>",
     {std::string(39, 'a') + "\x82" + std::string(38, 'b'), "\x82t\x82"}},
    {"Latin1KeptAsBytes",
     "caf\xE9 na\xEFve\t\n\xB0\xB1\xB2\n",
     "<Enter><Enter><Enter>",
     {"caf\xE9 na\xEFve   ", "\xB0\xB1\xB2"}},
    {"CutUtf8IsNotUtf8", "trailing \xC3\tx\n", "<Enter><Enter><Enter>", {"trailing \xC3   x"}},
};

void PrintTo(const RewriteCase& c, std::ostream* os) {
  *os << c.name;
}

class RewriteTest : public TextRepairTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteTest, RepairedFilePassesTheExaminationTheSecondTime) {
  const RewriteCase& c = GetParam();
  ASSERT_TRUE(open(c.bytes, "y" + c.answers)) << "the key script was used up";
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(readFile("T.TXT"), crlfLines(c.lines));
  EXPECT_EQ(readFile("T.BAK"), c.bytes);
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"T.BAK", "T.TXT"}));
  EXPECT_EQ(screen.bells(), 1);  // only the one offer: the second examination passed the file
  const Document& d = program.document;
  EXPECT_EQ(d.textFileName, "T.TXT");
  ASSERT_EQ(d.lineCount, static_cast<std::int32_t>(c.lines.size()));
  for (std::int32_t n = 1; n <= d.lineCount; ++n)
    EXPECT_EQ(lineText(d, n), c.lines[static_cast<std::size_t>(n - 1)]) << "line " << n;
}

INSTANTIATE_TEST_SUITE_P(Files, RewriteTest, ::testing::ValuesIn(rewriteCases),
                         [](const auto& test) { return std::string(test.param.name); });

const std::vector<std::string> offerRows = {
    "",
    "",
    "",
    std::string(35, ' ') + "ATTENTION",
    "",
    std::string(21, ' ') + "The file T.TXT needs to be modified",
    std::string(22, ' ') + "for Quorvane Generator to load it.",
    "",
    "    Possible modifications include removing control characters, shortening",
    "    lines to a maximum of 79 characters, and converting tab characters to",
    "    a string of spaces. Quorvane Generator can make these modifications and",
    "    save your original text file as T.BAK.",
};

TEST_F(TextRepairTest, OfferScreen) {
  EXPECT_FALSE(open("a\tb\r\n", ""));  // waits for Y or N
  std::vector<std::string> expected = offerRows;
  expected.push_back("");
  expected.push_back(std::string(15, ' ') + "Do you want Quorvane Generator to do this (Y/N)?");
  for (int r = 15; r <= 24; ++r)
    expected.push_back("");
  EXPECT_EQ(trimmedRows(1, 24), expected);
  EXPECT_EQ(screen.row(), 14);
  EXPECT_EQ(screen.column(), 65);
  EXPECT_EQ(screen.bells(), 1);
}

TEST_F(TextRepairTest, OfferScreenOfAUtf8FileSaysItIsConverted) {
  EXPECT_FALSE(open("caf\xC3\xA9\tx\n", ""));
  std::vector<std::string> expected = offerRows;
  expected.push_back(
      "    The UTF-8 text is converted to code page 437, with \"?\" for what it lacks.");
  expected.push_back("");
  expected.push_back(std::string(15, ' ') + "Do you want Quorvane Generator to do this (Y/N)?");
  EXPECT_EQ(trimmedRows(1, 15), expected);
}

// A file that is UTF-8 beyond ASCII is offered the conversion whatever its line ends, with
// no other fault to mend; the offer says that this is the reason.
const std::string utf8CrLf = "Caf\xC3\xA9\r\n\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\r\n";

TEST_F(TextRepairTest, Utf8WithCrLfLinesIsOfferedTheConversion) {
  EXPECT_FALSE(open(utf8CrLf, ""));  // waits for Y or N
  EXPECT_EQ(trimmedRows(1, 14),
            (std::vector<std::string>{
                "", "", "", std::string(35, ' ') + "ATTENTION", "",
                std::string(25, ' ') + "The file T.TXT is UTF-8 text,",
                std::string(15, ' ') + "which Quorvane Generator shows in code page 437.", "",
                "    Quorvane Generator can convert it to code page 437, with \"?\" for the",
                "    characters the code page lacks, and save your original text file as",
                "    T.BAK. Answer N to open the file as it is, its bytes as code page 437.", "",
                std::string(15, ' ') + "Do you want Quorvane Generator to do this (Y/N)?", ""}));
  EXPECT_EQ(screen.bells(), 1);
}

// Y converts at once (there is nothing to ask about TABs or margins); the converted file is
// not offered again, even where its code page 437 bytes happen to be UTF-8 too (the box
// characters of U+251C U+2310 are C3h A9h, the UTF-8 of an e with acute).
TEST_F(TextRepairTest, YesToTheUtf8OfferConvertsWithoutQuestions) {
  for (const auto& [bytes, converted] :
       {std::pair{utf8CrLf, std::string("Caf\x82\r\n\xDA\xC4\xBF\r\n")},
        std::pair{std::string("\xE2\x94\x9C\xE2\x8C\x90\r\n"), std::string("\xC3\xA9\r\n")}}) {
    for (const std::string& name : filesHere())
      std::filesystem::remove(name);
    screen = TextScreen{};
    ASSERT_TRUE(open(bytes, "y")) << "the key script was used up";
    EXPECT_EQ(readFile("T.TXT"), converted);
    EXPECT_EQ(readFile("T.BAK"), bytes);
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_EQ(program.document.lineCount, static_cast<std::int32_t>(cutAtCrLf(converted).size()));
    EXPECT_EQ(lineText(program.document, 1), cutAtCrLf(converted)[0]);
  }
}

// N to an offer whose only reason is UTF-8 opens the file as it is: its bytes as code page 437,
// under the name typed, with no file touched.
TEST_F(TextRepairTest, NoToTheUtf8OfferOpensTheFileAsItIs) {
  ASSERT_TRUE(open(utf8CrLf, "n", "t.txt"));
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(screen.bells(), 1);  // the offer
  EXPECT_TRUE(waitingForCommand());
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"t.txt"}));
  EXPECT_EQ(readFile("t.txt"), utf8CrLf);
  const Document& d = program.document;
  EXPECT_EQ(d.textFileName, "t.txt");
  EXPECT_EQ(d.controlFileName, "t.QVF");
  EXPECT_EQ(d.lineCount, 2);
  EXPECT_EQ(lineText(d, 1), "Caf\xC3\xA9");
  EXPECT_EQ(trimmedRow(1), "Caf\xC3\xA9");
}

TEST_F(TextRepairTest, LongBackupNameGoesOnInTheNextRow) {
  const std::string name = std::string(50, 'n') + ".txt";
  EXPECT_FALSE(open("a\tb\r\n", "", name));
  const std::string upper = std::string(50, 'N');
  // "The file NAME needs to be modified" takes two rows with this name, so all goes one down.
  EXPECT_EQ(trimmedRows(6, 7), (std::vector<std::string>{" The file " + upper + ".TXT needs to be",
                                                         std::string(35, ' ') + "modified"}));
  EXPECT_EQ(trimmedRows(13, 16),
            (std::vector<std::string>{
                "    save your original text file as", "    " + upper + ".BAK.", "",
                std::string(15, ' ') + "Do you want Quorvane Generator to do this (Y/N)?"}));
}

TEST_F(TextRepairTest, RefusalEndsTheProgramWithTheFileUntouched) {
  const std::string bytes = "odd\tfile\nwith LF\n";
  ASSERT_TRUE(open(bytes, "xn", "t.txt"));  // only Y and N answer the question
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(trimmedRow(1),
            std::string(13, ' ') + "Program ending to allow manual reformatting of file.");
  for (int r = 2; r <= 24; ++r)
    EXPECT_EQ(trimmedRow(r), "") << "row " << r;
  EXPECT_EQ(readFile("t.txt"), bytes);
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"t.txt"}));
}

TEST_F(TextRepairTest, QuestionsOnRowsOneToThree) {
  EXPECT_FALSE(open("a\tb\r\n", "Y<Enter>4<Enter>"));
  EXPECT_EQ(trimmedRows(1, 4), (std::vector<std::string>{
                                   "Number of spaces to replace a TAB character with (default=3)?",
                                   "Number of spaces in left margin (default=0)? 4",
                                   "Number of spaces in right margin (default= 4)?", ""}));
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.column(), 48);
}

TEST_F(TextRepairTest, AnswersThatLeaveNoRoomAreAskedAgain) {
  // T: negative, beyond 16 bits, then 2. M: 79 leaves no room, then 50. R: the default 50
  // and 80 leave no room, then 0.
  ASSERT_TRUE(open("\tab\r\n" + std::string(90, 'z') + "\r\n",
                   "y-1<Enter>40000<Enter>2.4<Enter>79<Enter>50<Enter><Enter>80<Enter>0<Enter>"));
  EXPECT_EQ(screen.bells(), 1 + 2 + 1 + 2);
  EXPECT_EQ(readFile("T.TXT"),
            crlfLines({std::string(50, ' ') + "  ab", std::string(50, ' ') + std::string(29, 'z'),
                       std::string(50, ' ') + std::string(29, 'z'),
                       std::string(50, ' ') + std::string(29, 'z'),
                       std::string(50, ' ') + std::string(3, 'z')}));
}

TEST_F(TextRepairTest, AskedAgainOnTheSameRow) {
  EXPECT_FALSE(open("a\tb\r\n", "y123456<Enter>"));
  EXPECT_EQ(trimmedRows(1, 2),
            (std::vector<std::string>{
                "Number of spaces to replace a TAB character with (default=3)?", ""}));
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.bells(), 2);
}

// The names are shown in capitals; on the disk the file keeps its own name, and the backup's
// is formed from it.
TEST_F(TextRepairTest, TheFileKeepsItsNameAndTheBackupReplacesAnOlderOne) {
  writeFile("notes.BAK", "an older backup\r\n");
  ASSERT_TRUE(open("one\ttwo\n", withDefaults, "notes.txt"));
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"notes.BAK", "notes.txt"}));
  EXPECT_EQ(readFile("notes.BAK"), "one\ttwo\n");
  EXPECT_EQ(readFile("notes.txt"), "one   two\r\n");
  EXPECT_EQ(program.document.textFileName, "notes.txt");
  EXPECT_EQ(program.document.controlFileName, "notes.QVF");
  EXPECT_EQ(trimmedRow(1), "one   two");
}

// A name that differs from another file's only in case: the file the name was resolved to is
// the one read, backed up and replaced, under its own name; its twin is not touched.
TEST_F(TextRepairTest, TheFileChosenIsRepairedAndItsCaseTwinIsLeftAlone) {
  struct Case {
    const char* typed;
    const char* twin;
    const char* backup;
  };
  const Case cases[] = {
      {"dup.txt", "DUP.TXT", "dup.BAK"},
      {"DUP.TXT", "dup.txt", "DUP.BAK"},
  };
  const std::string twinBytes = "the other file\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    for (const std::string& name : filesHere())
      std::filesystem::remove(name);
    writeFile(c.twin, twinBytes);
    ASSERT_TRUE(open("one\ttwo\n", withDefaults, c.typed));
    std::vector<std::string> expected = {c.backup, c.typed, c.twin};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesHere(), expected);
    EXPECT_EQ(readFile(c.twin), twinBytes);
    EXPECT_EQ(readFile(c.typed), "one   two\r\n");
    EXPECT_EQ(readFile(c.backup), "one\ttwo\n");
    EXPECT_EQ(program.document.textFileName, c.typed);
    EXPECT_EQ(trimmedRow(1), "one   two");
  }
}

TEST_F(TextRepairTest, FileThatWouldBeItsOwnBackupIsRefusedAndAnotherNameAskedFor) {
  const std::string bytes = "a\tb\r\n";
  EXPECT_FALSE(open(bytes, "", "old.bak"));  // waits at the prompt
  EXPECT_EQ(stripped(row(6)), "The file OLD.BAK needs to be modified");
  EXPECT_EQ(trimmedRows(9, 12),
            (std::vector<std::string>{
                "   Quorvane Generator keeps the original of a file it modifies as OLD.BAK,",
                "      which is the name of this file itself. Rename the file to load it.", "",
                "File name?"}));
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(readFile("old.bak"), bytes);
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"old.bak"}));
}

// Faults injected into each call of the repair on the file services. Call order for a small
// file: openBinary 1 (the encoding check), read 1-2, close 1; remove 1 (the older backup);
// link 1 (T.BAK, a second name of T.TXT); openOutput 1 (T.TXT), openBinary 2 (T.BAK), read 3-4,
// write 1, close 2 (T.BAK) and close 3 (T.TXT, which is replaced only now); after a failure,
// remove 2 takes the backup away. Where the link is refused the backup is a copy: link 1 (T.BAK,
// refused), openOutput 1 (T.BAK), openBinary 2 (T.TXT), read 3-4, write 1, close 2 (T.TXT),
// close 3 (T.BAK); openOutput 2 (T.TXT), openBinary 3 (T.BAK), read 5-6, write 2, close 4
// (T.BAK), close 5 (T.TXT); remove 2 after a failure.
class FailingRepairTest : public TextRepairTest {
 protected:
  FaultyFiles faulty{diskFiles};
};

enum class Outcome { repaired, askedAgain, ended };

struct FaultCase {
  const char* what;
  std::vector<std::tuple<FaultyFiles::Operation, int, int>> faults;  // operation, nth, number
  std::string keys;
  Outcome outcome;
  const char* text;    // T.TXT afterwards; nullptr: none
  const char* backup;  // T.BAK afterwards; nullptr: none
  std::string trapMessage;
  std::string notice;  // row 14, before the "File name" prompt
};

const char* const original = "one\ttwo\n";
const char* const older = "older backup\r\n";
const char* const repaired = "one   two\r\n";

TEST_F(FailingRepairTest, OriginalStaysRecoverableAtEveryCall) {
  using Op = FaultyFiles::Operation;
  const std::string error58 = "Error # 58. Inform Tavelmoor.";
  const std::string error52 = "Error # 52. Inform Tavelmoor.";
  const std::string same = "The file T.TXT has not been changed.";
  const std::string answered = withDefaults + " ";  // the space bar after the trap's message
  const Outcome asked = Outcome::askedAgain;
  // clang-format off
  const FaultCase linked[] = {
      {"encoding check: open", {{Op::openBinary, 1, 58}}, " ", asked, original, older, error58, same},
      {"encoding check: read", {{Op::read, 1, 58}}, " ", asked, original, older, error58, same},
      {"encoding check: close", {{Op::close, 1, 58}}, " ", asked, original, older, error58, same},
      {"deleting the older backup", {{Op::remove, 1, 58}}, answered, asked, original, older, error58, same},
      {"linking the backup", {{Op::link, 1, 58}}, answered, asked, original, nullptr, error58, same},
      {"creating the new file", {{Op::openOutput, 1, 58}}, answered, asked, original, nullptr, error58, same},
      {"opening the backup to read it", {{Op::openBinary, 2, 58}}, answered, asked, original, nullptr, error58, same},
      {"reading the backup", {{Op::read, 3, 58}}, answered, asked, original, nullptr, error58, same},
      {"writing", {{Op::write, 1, 58}}, answered, asked, original, nullptr, error58, same},
      {"closing the backup after reading it", {{Op::close, 2, 58}}, answered, asked, original, nullptr, error58, same},
      {"closing the new file", {{Op::close, 3, 58}}, answered, asked, original, nullptr, error58, same},
      // The device message carries the write out again, on the file the trap closed.
      {"disk full while writing", {{Op::write, 1, 61}}, withDefaults + "  ", asked, original, nullptr, error52, same},
      {"disk full when the new file is closed", {{Op::close, 3, 61}}, withDefaults + "  ", asked, original, nullptr, error52, same},
      // A backup that cannot be removed again holds the same text as the file.
      {"writing, and the backup cannot be removed", {{Op::write, 1, 58}, {Op::remove, 2, 58}}, answered, asked, original, original, error58, same},
      {"backup not found", {{Op::openBinary, 2, 53}}, withDefaults, Outcome::ended, original, nullptr, "Undefined file not found. Program aborting.", ""},
      // A link carried out again once the disk is fixed goes on.
      {"write protected at the backup's link, then not", {{Op::link, 1, 70}}, withDefaults + " ", Outcome::repaired, repaired, original, "Modifying file.", ""},
      {"disk full at the create, then not", {{Op::openOutput, 1, 61}}, withDefaults + " ", Outcome::repaired, repaired, original, "Modifying file.", ""},
  };
  // Where the file system refuses the link, the copy:
  const FaultCase copied[] = {
      {"encoding check: open", {{Op::openBinary, 1, 58}}, " ", asked, original, older, error58, same},
      {"encoding check: read", {{Op::read, 1, 58}}, " ", asked, original, older, error58, same},
      {"encoding check: close", {{Op::close, 1, 58}}, " ", asked, original, older, error58, same},
      {"deleting the older backup", {{Op::remove, 1, 58}}, answered, asked, original, older, error58, same},
      {"creating the backup", {{Op::openOutput, 1, 58}}, answered, asked, original, nullptr, error58, same},
      {"opening the text file", {{Op::openBinary, 2, 58}}, answered, asked, original, nullptr, error58, same},
      {"reading the text file", {{Op::read, 3, 58}}, answered, asked, original, nullptr, error58, same},
      {"writing the backup", {{Op::write, 1, 58}}, answered, asked, original, nullptr, error58, same},
      {"closing the text file", {{Op::close, 2, 58}}, answered, asked, original, nullptr, error58, same},
      {"closing the backup", {{Op::close, 3, 58}}, answered, asked, original, nullptr, error58, same},
      {"creating the new file", {{Op::openOutput, 2, 58}}, answered, asked, original, nullptr, error58, same},
      {"opening the backup to read it", {{Op::openBinary, 3, 58}}, answered, asked, original, nullptr, error58, same},
      {"reading the backup", {{Op::read, 5, 58}}, answered, asked, original, nullptr, error58, same},
      {"writing", {{Op::write, 2, 58}}, answered, asked, original, nullptr, error58, same},
      {"closing the backup after reading it", {{Op::close, 4, 58}}, answered, asked, original, nullptr, error58, same},
      {"closing the new file", {{Op::close, 5, 58}}, answered, asked, original, nullptr, error58, same},
      // The device message carries the write out again, on the file the trap closed.
      {"disk full while writing", {{Op::write, 2, 61}}, withDefaults + "  ", asked, original, nullptr, error52, same},
      {"disk full when the new file is closed", {{Op::close, 5, 61}}, withDefaults + "  ", asked, original, nullptr, error52, same},
      // A backup that cannot be removed again holds the same text as the file.
      {"writing, and the backup cannot be removed", {{Op::write, 2, 58}, {Op::remove, 2, 58}}, answered, asked, original, original, error58, same},
      {"backup not found", {{Op::openBinary, 3, 53}}, withDefaults, Outcome::ended, original, nullptr, "Undefined file not found. Program aborting.", ""},
      // A create carried out again once the disk is fixed goes on.
      {"write protected at the backup's create, then not", {{Op::openOutput, 1, 70}}, withDefaults + " ", Outcome::repaired, repaired, original, "Modifying file.", ""},
      {"disk full at the create, then not", {{Op::openOutput, 2, 61}}, withDefaults + " ", Outcome::repaired, repaired, original, "Modifying file.", ""},
  };
  // clang-format on
  for (const bool linksRefused : {false, true})
    for (const FaultCase& c :
         linksRefused ? std::span<const FaultCase>(copied) : std::span<const FaultCase>(linked)) {
      SCOPED_TRACE(std::string(c.what) + (linksRefused ? ", backup copied" : ", backup linked"));
      for (const std::string& name : filesHere())
        std::filesystem::remove(name);
      writeFile("T.TXT", original);
      writeFile("T.BAK", older);
      screen.clearTextArea();
      FaultyFiles files(diskFiles);
      if (linksRefused) files.refuseLinks();
      Program failing{Platform{screen, keys, mouse, files, interpreter, video}};
      failing.trapInstalled = true;
      failing.document.textFileName = "T.TXT";
      for (const auto& [operation, nth, number] : c.faults)
        files.failOn(operation, nth, number);
      keys.add(c.keys);
      Outcome outcome = Outcome::repaired;
      try {
        repairTextFile(failing);
      } catch (const EndProgram&) {
        outcome = Outcome::ended;
      } catch (const ResumeAt& resume) {
        EXPECT_EQ(resume.step, Step::askTextFileName);
        outcome = Outcome::askedAgain;
      } catch (const ScriptExhausted&) {
        ADD_FAILURE() << "the key script was used up";
        continue;
      }
      EXPECT_TRUE(keys.empty());
      EXPECT_EQ(outcome, c.outcome);
      std::vector<std::string> expectedFiles;
      if (c.backup) {
        expectedFiles.push_back("T.BAK");
        EXPECT_EQ(readFile("T.BAK"), c.backup);
      }
      if (c.text) {
        expectedFiles.push_back("T.TXT");
        EXPECT_EQ(readFile("T.TXT"), c.text);
      }
      EXPECT_EQ(filesHere(), expectedFiles);  // no temporary file left behind
      EXPECT_TRUE(shows(c.trapMessage)) << c.trapMessage;
      if (c.outcome == Outcome::askedAgain) {
        EXPECT_EQ(stripped(row(14)), c.notice);
        EXPECT_EQ(screen.row(), 15);
        EXPECT_EQ(screen.column(), 1);
        EXPECT_EQ(stripped(row(25)), "");
      }
    }
}

// While the trap's device message waits, the text file is in its place as it was, and its
// backup beside it; nothing else is on the disk. The write that fails is the new file's: the
// first where the backup is a link, the second where it is a copy.
TEST_F(FailingRepairTest, WhileTheDeviceMessageWaitsTheOriginalIsInItsPlace) {
  for (const bool linksRefused : {false, true}) {
    SCOPED_TRACE(linksRefused ? "backup copied" : "backup linked");
    for (const std::string& name : filesHere())
      std::filesystem::remove(name);
    writeFile("T.TXT", original);
    screen.clearTextArea();
    FaultyFiles files(diskFiles);
    if (linksRefused) files.refuseLinks();
    Program failing{Platform{screen, keys, mouse, files, interpreter, video}};
    failing.trapInstalled = true;
    failing.document.textFileName = "T.TXT";
    files.failOn(FaultyFiles::Operation::write, linksRefused ? 2 : 1, 61);
    keys.add(withDefaults);
    EXPECT_THROW(repairTextFile(failing), ScriptExhausted);
    EXPECT_EQ(stripped(row(25)), "Disk full. Replace and press space bar.");
    EXPECT_EQ(stripped(row(12)), "Modifying file.");
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"T.BAK", "T.TXT"}));
    EXPECT_EQ(readFile("T.TXT"), original);
    EXPECT_EQ(readFile("T.BAK"), original);
    files.discardAll();
  }
}

// Through the examination: after the trap's message, the old text is back under the name it
// had, and the prompt asks for another name.
TEST_F(FailingRepairTest, AFailureAsksForAnotherName) {
  writeFile("t.txt", original);
  Program failing{Platform{screen, keys, mouse, faulty, interpreter, video}};
  failing.trapInstalled = true;
  failing.chosenFileName = "t.txt";
  faulty.failOn(FaultyFiles::Operation::write, 1, 58);
  keys.add(withDefaults + " ");
  EXPECT_THROW(runProgram(failing, Step::examineTextFile), ScriptExhausted);
  EXPECT_EQ(stripped(row(12)), "Error # 58. Inform Tavelmoor.");
  EXPECT_EQ(
      trimmedRows(13, 16),
      (std::vector<std::string>{"", std::string(21, ' ') + "The file T.TXT has not been changed.",
                                "File name?", ""}));
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"t.txt"}));
  EXPECT_EQ(readFile("t.txt"), original);
}

// Escape at "Press space bar to continue." ends at once; the old text still goes back.
TEST_F(FailingRepairTest, EscapeAtTheTrapPutsTheOriginalBack) {
  writeFile("T.TXT", original);
  Program failing{Platform{screen, keys, mouse, faulty, interpreter, video}};
  failing.trapInstalled = true;
  failing.document.textFileName = "T.TXT";
  faulty.failOn(FaultyFiles::Operation::write, 1, 58);
  keys.add(withDefaults + "<Esc>");
  EXPECT_THROW(repairTextFile(failing), EndProgram);
  EXPECT_EQ(stripped(row(25)), "Press space bar to continue.");
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"T.TXT"}));
  EXPECT_EQ(readFile("T.TXT"), original);
}

TEST(AnswerNumber, ReadAsNumbers) {
  struct Case {
    const char* answer;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"3", 3},
      {"  7 ", 7},
      {"+5", 5},
      {"-4", -4},
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
      {" ", 0},
      {"inf", 0},
      {"0x10", 0},
      {"2.4", 2},
      {"2.6", 3},
      {"2.5", 2},
      {"3.5", 4},
      {".5", 0},
      {"-0.4", 0},
      {"-2.5", -2},
      {"-3.5", -4},
      {"-32768.5", -32768},
      {"32767.5", std::nullopt},
      {"1e2", 100},
      {"1E+1", 10},
      {"5e", 5},
      {"32767", 32767},
      {"32767.4", 32767},
      {"-32768", -32768},
      {"32768", std::nullopt},
      {"40000", std::nullopt},
      {"1e400", std::nullopt},
      {"1e-400", 0},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(answerNumber(c.answer), c.value) << c.answer;
}

TEST(EncodingCheck, FindsUtf8) {
  struct Case {
    std::string bytes;
    TextEncoding encoding;
  };
  const Case cases[] = {
      {"plain\r\n", TextEncoding::ascii},
      {"caf\xC3\xA9", TextEncoding::utf8},
      {"\xF0\x9F\x98\x80", TextEncoding::utf8},
      {"caf\xE9", TextEncoding::bytes},
      {"\xC3", TextEncoding::bytes},              // cut short at the end
      {"\xC0\xAF", TextEncoding::bytes},          // overlong
      {"\xED\xA0\x80", TextEncoding::bytes},      // a surrogate
      {"\xF4\x90\x80\x80", TextEncoding::bytes},  // beyond 10FFFFh
      {"\xF5\x80\x80\x80", TextEncoding::bytes},  // F5 to F7 would lead forms beyond 10FFFFh
      {"\xF6\x80\x80\x80", TextEncoding::bytes},
      {"\xF7\xBF\xBF\xBF", TextEncoding::bytes},
      {"ok\x1A\xFF\xFE", TextEncoding::ascii},  // the text ends at 1Ah
      {"\xC3\xA9\x1A\xFF", TextEncoding::utf8},
  };
  for (const Case& c : cases) {
    EncodingCheck check;
    check.feed(c.bytes);
    EXPECT_EQ(check.result(), c.encoding) << c.bytes;
    // Fed a byte at a time, across any boundary, it is the same.
    EncodingCheck bytewise;
    for (const char b : c.bytes)
      bytewise.feed(std::string_view(&b, 1));
    EXPECT_EQ(bytewise.result(), c.encoding) << c.bytes;
  }
}

// Any bytes with any answers: the rewriting ends, every line it writes passes the
// examination, and no character other than blanks and control characters is lost.
TEST(TextRepairer, EveryWrittenLinePassesAndNothingIsLost) {
  std::mt19937 random(17);
  const std::string alphabet =
      std::string("ab ~\t\r\n\f\x01\x1A\x7F\xC3\xA9\xE2\x94\x80\xFF") + std::string(1, '\0');
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i)
      bytes += alphabet[random() % alphabet.size()];
    RepairSettings s;
    s.tabWidth = static_cast<std::int32_t>(random() % 9);
    s.leftMargin = static_cast<std::int32_t>(random() % 40);
    s.lineWidth = s.leftMargin + 1 + static_cast<std::int32_t>(random() % (79 - s.leftMargin));
    EncodingCheck check;
    check.feed(bytes);
    s.toCp437 = check.result() == TextEncoding::utf8;
    std::string out;
    TextRepairer repairer(s, out);
    const std::size_t split = bytes.empty() ? 0 : random() % bytes.size();
    repairer.feed(std::string_view(bytes).substr(0, split));
    repairer.feed(std::string_view(bytes).substr(split));
    repairer.finish();

    SCOPED_TRACE(::testing::Message()
                 << "round " << round << " margin " << s.leftMargin << " width " << s.lineWidth);
    ASSERT_TRUE(out.empty() || out.ends_with("\r\n"));
    std::string kept;  // what the output holds besides blanks and line ends
    std::size_t start = 0;
    for (std::size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string_view line(out.data() + start, end - start);
      ASSERT_LE(line.size(), static_cast<std::size_t>(s.lineWidth));
      for (const char ch : line) {
        const auto code = static_cast<std::uint8_t>(ch);
        ASSERT_TRUE(code >= 32 || code == 12) << "byte " << int{code};
        if (ch != ' ') kept += ch;
      }
    }
    ASSERT_EQ(start, out.size());
    std::string text = bytes.substr(0, bytes.find('\x1A'));
    if (s.toCp437) {
      std::string converted;
      utf8ToCp437(text, converted);
      text = converted;
    }
    std::string expected;
    for (const char ch : text)
      if (ch != ' ' && (static_cast<std::uint8_t>(ch) >= 32 || ch == '\f')) expected += ch;
    ASSERT_EQ(kept, expected);
  }
}

}  // namespace
}  // namespace qv::test
