/*
 * Tests how a control file is read into the document and written back. A control file holds a text
 * file's name, its line count, its link count and then four lines for each link. Most tests write
 * such a file to disk, run the reader through readNamed, and then look at the step that comes
 * next, the document and the rows on the screen. Two of them go on to the writer and compare
 * bytes. Two tables feed parameterized suites, one of files that must survive a round trip and one
 * of files that must be refused. The last suite checks the example guides link by link against
 * their own text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "document/control_file.h"
#include "document/text_import.h"
#include "platform/text/ascii_case.h"
#include "shell/message_line.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

// The test for npos has to come first, because substr throws when it starts past the end. A row of
// blanks gives "", which shownRows relies on to skip it. For "  ab " first is 2 and the last
// non-blank is at 3, so two characters are taken.
std::string stripped(const std::string& row) {
  const auto first = row.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

// Numbers start at 1, so the text of a line names its own place in the document. A count of 0
// gives no lines.
std::vector<std::string> numberedLines(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n)
    lines.push_back("help line " + std::to_string(n));
  return lines;
}

const std::string helpQvf =
    crlfLines({"HELP.TXT", "120", "2", "5", "10", "14", "39", "7", "1", "8", "6"});

class ControlFileTest : public ProgramTest {
 protected:
  // Runs readControlFile for `name` and returns the step the error trap or a refusal resumes
  // at, or loadTextFile when the file was read.
  Step readNamed(const std::string& name) {
    // The reader takes the name from the document and puts the name it opened back in the same
    // field, so "help" becomes "HELP.QVF" there.
    program.document.controlFileName = name;
    try {
      return readControlFile(program);
    } catch (const ResumeAt& resume) {
      // Turning the exception into a return value lets a test compare success and refusal the same
      // way. Anything else that is thrown, such as EndProgram, still gets out.
      return resume.step;
    }
  }
  // Blank rows are left out and the others lose their outer blanks, so tests check the messages
  // and their order but not the rows or columns they stand in.
  std::vector<std::string> shownRows() const {
    std::vector<std::string> shown;
    for (int r = 1; r <= 24; ++r)
      if (!stripped(row(r)).empty()) shown.push_back(stripped(row(r)));
    return shown;
  }
};

TEST_F(ControlFileTest, ExampleIsReadIntoTheDocument) {
  writeFile("HELP.QVF", helpQvf);
  ASSERT_EQ(readNamed("help"), Step::loadTextFile);
  const Document& d = program.document;
  EXPECT_EQ(d.controlFileName, "HELP.QVF");
  EXPECT_EQ(d.textFileName, "HELP.TXT");
  EXPECT_EQ(d.lineCount, 120);
  // An assertion, since the lines below look up links 1 and 2, which must exist first.
  ASSERT_EQ(d.linkCount, 2);
  const Link& first = link(d, 1);
  EXPECT_EQ(first.linkLine, 5);
  EXPECT_EQ(first.linkFirstColumn, 10);
  EXPECT_EQ(first.linkLastColumn, 14);
  EXPECT_EQ(first.linkTarget, 39);
  EXPECT_TRUE(isFileLink(d, 2));
  EXPECT_EQ(link(d, 2).linkLastColumn, 8);
}

TEST_F(ControlFileTest, ExampleIsWrittenByteForByte) {
  // The same values that the reading test expects from helpQvf, so reader and writer are held to
  // one text.
  openDocument(numberedLines(120), {Link{5, 10, 14, 39}, Link{7, 1, 8, 6}}, "HELP.TXT");
  writeControlFile(program);
  EXPECT_EQ(readFile("HELP.QVF"), helpQvf);
}

// Files in the written form come back unchanged, whatever order their links are in and
// whether or not their values make sense for the text.
struct RoundTripCase {
  const char* name;
  std::vector<std::string> lines;
};

// The names become parts of test names, so they must be unique and made of letters and digits.
const RoundTripCase roundTrips[] = {
    {"Example", {"HELP.TXT", "120", "2", "5", "10", "14", "39", "7", "1", "8", "6"}},
    {"NoLinks", {"HELP.TXT", "120", "0"}},
    {"LinksInAnyOrder",
     {"HELP.TXT", "120", "3", "90", "1", "4", "0", "2", "5", "9", "100", "40", "3", "3", "2"}},
    {"ValuesThatMakeNoSense",
     {"HELP.TXT", "120", "3", "500", "70", "300", "-7", "3", "20", "10", "119", "1", "-32768",
      "32767", "2147483647"}},
    {"NameKeptAsStored", {"sub\\Mixed Case.txt", "0", "0"}},
};

class ControlFileRoundTripTest : public ControlFileTest,
                                 public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ControlFileRoundTripTest, WriteRightAfterReadGivesTheSameBytes) {
  const std::vector<std::string>& lines = GetParam().lines;
  writeFile("HELP.QVF", crlfLines(lines));
  ASSERT_EQ(readNamed("HELP.QVF"), Step::loadTextFile);
  const Document& d = program.document;
  EXPECT_EQ(d.textFileName, lines[0]);
  // Link k begins at index 4k - 1, after the three header lines: index 3 for the first and 7 for
  // the second. In LinksInAnyOrder this picks 90, 2 and 40, so a reader that sorted the links
  // would fail.
  for (std::int32_t k = 1; k <= d.linkCount; ++k)  // table order is file order
    EXPECT_EQ(link(d, k).linkLine, std::stoi(lines[static_cast<std::size_t>(4 * k - 1)]));
  // Without this a writer that did nothing would pass, because the input file would still be there
  // to compare.
  std::remove("HELP.QVF");
  writeControlFile(program);
  EXPECT_EQ(readFile("HELP.QVF"), crlfLines(lines));
}

INSTANTIATE_TEST_SUITE_P(Files, ControlFileRoundTripTest, ::testing::ValuesIn(roundTrips),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ControlFileTest, LinksThatMakeNoSenseAreDrawnWithinTheScreen) {
  writeFile("HELP.TXT", crlfLines(numberedLines(120)));
  writeFile("HELP.QVF", crlfLines({"HELP.TXT", "120", "3", "1", "70", "300", "-7", "2", "9", "3",
                                   "0", "3", "-32768", "2", "2000"}));
  program.document.controlFileName = "HELP";
  ASSERT_TRUE(runToCommandLoop(Step::readControlFile));
  const Attribute normal = makeAttribute(15, 0);
  const Attribute linkColors = makeAttribute(0, 7);
  EXPECT_EQ(trimmedRow(1), "help line 1");
  EXPECT_EQ(attributeAt(1, 70), normal) << "columns past the end of the line";
  EXPECT_EQ(attributeAt(2, 9), normal) << "a first column after the last";
  EXPECT_EQ(attributeAt(3, 1), linkColors) << "a first column far below 1";
  EXPECT_EQ(attributeAt(3, 2), linkColors);
  EXPECT_EQ(attributeAt(3, 3), normal);
  // Links that draw nothing are still kept in the table.
  EXPECT_EQ(program.document.linkCount, 3);
}

// The name is put in upper case and gets .QVF unless it already ends so. Another extension stays,
// as in HELP.TXT.QVF, and "qvf" without a dot counts as a plain name.
TEST(ControlFileName, FormsOfTheTypedName) {
  struct Case {
    const char* typed;
    const char* opened;
  };
  for (const Case c :
       {Case{"guide", "GUIDE.QVF"}, Case{"Guide.qvf", "GUIDE.QVF"},
        Case{"help.txt", "HELP.TXT.QVF"}, Case{"A.QVF", "A.QVF"}, Case{"qvf", "QVF.QVF"}}) {
    // A new directory and program for each case, so a wrongly formed name cannot find a file that
    // an earlier case wrote.
    TempDir dir;
    TextScreen screen;
    ScriptedMouse mouse;
    ScriptedKeys keys{mouse};
    DiskFiles files;
    RecordingInterpreter interpreter;
    VideoAdapter video;
    Program program{Platform{screen, keys, mouse, files, interpreter, video}};
    // The smallest valid file. No X.TXT is made, so reading the control file must succeed without
    // its text file.
    writeFile(c.opened, crlfLines({"X.TXT", "0", "0"}));
    program.document.controlFileName = c.typed;
    EXPECT_EQ(readControlFile(program), Step::loadTextFile) << c.typed;
    EXPECT_EQ(program.document.controlFileName, c.opened) << c.typed;
  }
}

TEST_F(ControlFileTest, MissingControlFileIsReportedAndAskedForAgain) {
  // A decoy whose name merely begins with the wanted one; it must not be taken for it.
  writeFile("HELP.TXT.QVF.OTHER", "");
  EXPECT_EQ(readNamed("help.txt"), Step::askControlFileName);
  EXPECT_EQ(shownRows(), std::vector<std::string>{"File HELP.TXT.QVF not found."});
}

// A missing directory on the way (76) and a name the file system refuses (64) are told as
// not found too.
TEST_F(ControlFileTest, ControlFileThatCannotBeOpenedIsReportedAndAskedForAgain) {
  for (const char* typed : {"NOWHERE\\HELP", "HE?P"}) {
    // Otherwise the second round would also find the first one's message in shownRows.
    screen.clearTextArea();
    EXPECT_EQ(readNamed(typed), Step::askControlFileName) << typed;
    EXPECT_EQ(shownRows(),
              std::vector<std::string>{"File " + std::string(typed) + ".QVF not found."});
  }
}

// Files that do not have the layout: each is refused with where and why, the document stays
// as it was, and the user is asked for another name.
struct MalformedCase {
  const char* name;
  std::vector<std::string> lines;
  std::string reason;
};

const MalformedCase malformed[] = {
    {"Empty", {}, "Line 1: the file ends before this line."},
    {"NoCounts", {"HELP.TXT"}, "Line 2: the file ends before this line."},
    {"TooFewLinkLines",
     {"HELP.TXT", "120", "2", "5", "10", "14", "39", "7", "1"},
     "Line 10: the file ends before this line."},
    {"NotANumber", {"HELP.TXT", "12O", "0"}, "Line 2: \"12O\" is not a number."},
    {"EmptyValue", {"HELP.TXT", "120", ""}, "Line 3: it is empty, not a number."},
    {"SignAlone", {"HELP.TXT", "120", "1", "-"}, "Line 4: \"-\" is not a number."},
    {"LineCountBelowZero", {"HELP.TXT", "-1", "0"}, "Line 2: the line count is below 0."},
    {"LinkCountBelowZero", {"HELP.TXT", "120", "-3"}, "Line 3: the link count is below 0."},
    {"MoreThan2000Links", {"HELP.TXT", "120", "2001"}, "Line 3: there are more than 2000 links."},
    {"LineCountBeyond32Bits",
     {"HELP.TXT", "2147483648", "0"},
     "Line 2: the line count is beyond -2147483648 to 2147483647."},
    {"HugeNumber",
     {"HELP.TXT", "120", "99999999999999999999999"},
     "Line 3: the link count is beyond -2147483648 to 2147483647."},
    {"ColumnBeyond16Bits",
     {"HELP.TXT", "120", "1", "5", "32768", "14", "39"},
     "Line 5: the first column is beyond -32768 to 32767."},
    {"ColumnBelow16Bits",
     {"HELP.TXT", "120", "1", "5", "1", "-32769", "39"},
     "Line 6: the last column is beyond -32768 to 32767."},
    {"TargetBeyond32Bits",
     {"HELP.TXT", "120", "1", "5", "1", "2", "-2147483649"},
     "Line 7: the link target is beyond -2147483648 to 2147483647."},
    {"NameLongerThanAPath",
     {std::string(4096, 'N'), "120", "0"},
     "Line 1: it is longer than a name can be (4095 characters)."},
    {"NumberLongerThanAPath",
     {"HELP.TXT", "120", std::string(4094, ' ') + "12"},
     "Line 3: it is longer than a name can be (4095 characters)."},
};

class MalformedControlFileTest : public ControlFileTest,
                                 public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedControlFileTest, IsRefusedWithWhereAndWhy) {
  // An open document with one link gives the refusal something to spoil. Some cases fail only at
  // the last value, and even then nothing read before it may remain.
  openDocument(numberedLines(3), {Link{1, 1, 2, 2}}, "OLD.TXT");
  writeFile("BAD.QVF", crlfLines(GetParam().lines));
  EXPECT_EQ(readNamed("bad"), Step::askControlFileName);
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"The control file BAD.QVF cannot be used.",
                                                   GetParam().reason}));
  EXPECT_EQ(program.document.textFileName, "OLD.TXT");
  EXPECT_EQ(program.document.linkCount, 1);
  EXPECT_EQ(program.fileContext, 0);
  EXPECT_EQ(screen.bells(), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedControlFileTest, ::testing::ValuesIn(malformed),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ControlFileTest, ANameAsLongAsAPathCanBeIsRead) {
  // 4000 + 95 = 4095 characters, the longest name accepted; the table above refuses 4096. The
  // lower-case tail would show a name that was cut or put in upper case.
  const std::string name = std::string(4000, 'A') + std::string(95, 'a');
  writeFile("LONG.QVF", crlfLines({name, "3", "0"}));
  ASSERT_EQ(readNamed("long"), Step::loadTextFile);
  EXPECT_EQ(program.document.textFileName, name);
}

TEST_F(ControlFileTest, NumbersWithBlanksOrPlusSignAreRead) {
  // Blanks around a number, a plus sign and leading zeros are allowed, "05" is decimal 5, and "-0"
  // is 0.
  writeFile("HELP.QVF", crlfLines({"HELP.TXT", " 120 ", "+1", "05", "1", "2", "-0"}));
  ASSERT_EQ(readNamed("help"), Step::loadTextFile);
  EXPECT_EQ(program.document.lineCount, 120);
  EXPECT_EQ(link(program.document, 1).linkLine, 5);
  EXPECT_EQ(link(program.document, 1).linkTarget, 0);
}

TEST_F(ControlFileTest, ReadingWithContextZeroLeavesMissingFilesToTheUndefinedMessage) {
  program.document.controlFileName = "GONE.QVF";
  try {
    // Called directly with context 0, a missing file ends the program instead of asking for
    // another name. FAIL is reached only if the call returns.
    readControlFileData(program, 0);
    FAIL() << "the read went on";
  } catch (const EndProgram&) {
  }
  EXPECT_EQ(shownRows(), std::vector<std::string>{"Undefined file not found. Program aborting."});
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The bundled guide: every link lies inside its line, a line link leads to the heading its
// word names, and the file links name the files that come with the guide.
class BundledGuideTest : public ControlFileTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(BundledGuideTest, LinksLieInsideTheirLinesAndLeadWhereTheirWordsSay) {
  const std::filesystem::path examples = std::filesystem::path(QV_SOURCE_DIR) / "examples";
  // Copied under their bare names into the working directory, where the reader and the check of
  // file links look for them. Subdirectories are skipped.
  for (const auto& entry : std::filesystem::directory_iterator(examples))
    if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), entry.path().filename());
  program.document.controlFileName = GetParam();
  ASSERT_EQ(readControlFile(program), Step::loadTextFile);
  loadTextFileData(program);
  const Document& d = program.document;
  // The loop below asks for lines all over the document, so the text may not have more lines than
  // the window can hold.
  ASSERT_LE(d.lineCount, Document::windowCapacity);
  ASSERT_GT(d.linkCount, 0);
  std::set<std::string> fileWords;
  // These count differently: fromFirstPage holds targets, from 0, while linkedBack holds the
  // lines, from 1, of links that lead to the top.
  std::set<std::int32_t> fromFirstPage, linkedBack;
  for (std::int32_t k = 1; k <= d.linkCount; ++k) {
    const Link& l = link(d, k);
    ASSERT_GE(l.linkLine, 1) << "link " << k;
    ASSERT_LE(l.linkLine, d.lineCount) << "link " << k;
    const std::string& text = lineText(d, l.linkLine);
    ASSERT_GE(l.linkFirstColumn, 1) << "link " << k;
    ASSERT_LE(l.linkFirstColumn, l.linkLastColumn) << "link " << k;
    ASSERT_LE(l.linkLastColumn, static_cast<std::int32_t>(text.size())) << "link " << k;
    // Columns count from 1 and include both ends, so 10 to 14 becomes substr(9, 5). The assertions
    // above keep this within the text.
    const std::string word =
        text.substr(static_cast<std::size_t>(l.linkFirstColumn - 1),
                    static_cast<std::size_t>(l.linkLastColumn - l.linkFirstColumn + 1));
    ASSERT_NE(word.front(), ' ') << "link " << k;
    ASSERT_NE(word.back(), ' ') << "link " << k;
    // whole words: no letter or digit right before or after the link word
    const auto isWordCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)); };
    // The character before column 10 has index 8, hence the - 2. A link in column 1 has none
    // before it.
    if (l.linkFirstColumn > 1) {
      EXPECT_FALSE(isWordCharacter(text[static_cast<std::size_t>(l.linkFirstColumn - 2)])) << word;
    }
    // As an index, the last column already points one past the word: after column 14 comes index
    // 14.
    if (l.linkLastColumn < static_cast<std::int32_t>(text.size())) {
      EXPECT_FALSE(isWordCharacter(text[static_cast<std::size_t>(l.linkLastColumn)])) << word;
    }
    // For a file link the word itself is the file name, so the checks of the target as a line are
    // skipped.
    if (isFileLink(d, k)) {
      fileWords.insert(word);
      EXPECT_TRUE(std::filesystem::exists(word)) << word;
      continue;
    }
    // Targets run from 0 to lineCount - 1, and the heading is therefore read from line target + 1.
    ASSERT_GE(l.linkTarget, 0) << word;
    ASSERT_LT(l.linkTarget, d.lineCount) << word;
    EXPECT_NE(upperCase(lineText(d, l.linkTarget + 1)).find(upperCase(word)), std::string::npos)
        << "link " << k << " \"" << word << "\" leads to \"" << lineText(d, l.linkTarget + 1)
        << "\"";
    if (l.linkLine <= 24) fromFirstPage.insert(l.linkTarget);
    if (l.linkTarget == 0) linkedBack.insert(l.linkLine);
  }
  // Every part that the first page leads to leads back to it.
  for (const std::int32_t target : fromFirstPage) {
    // Target 0 is the top itself and needs no way back.
    if (target == 0) continue;
    EXPECT_TRUE(std::any_of(linkedBack.begin(), linkedBack.end(),
                            [&](std::int32_t line) { return line > target; }))
        << "nothing after line " << target + 1 << " leads back";
  }
  if (std::string(GetParam()) == "guide") {
    EXPECT_GE(d.lineCount, 300);
    EXPECT_LE(d.lineCount, 800);
    EXPECT_EQ(fileWords, (std::set<std::string>{"KEYS.QVF", "MAP.PCX", "HELLO.BAT"}));
    // The set drops duplicates, so this asks for 15 different targets, not 15 links.
    EXPECT_GE(fromFirstPage.size(), 15u);
  } else {
    EXPECT_EQ(fileWords, std::set<std::string>{"GUIDE.QVF"});
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, BundledGuideTest, ::testing::Values("guide", "keys"),
                         namedBy([](const char* name) { return name; }));

}  // namespace
}  // namespace qv::test
