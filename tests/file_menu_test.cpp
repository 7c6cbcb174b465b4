// The file-type menu: its screen and keys, the three listings with their print zones, the
// "File name" prompts and the error trap's resumption at them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/file_menu.h"
#include "platform/device_error.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

std::string from(int column, const std::string& text) {
  return std::string(static_cast<std::size_t>(column - 1), ' ') + text;
}

// A row that shows names at the given columns.
std::string zones(const std::vector<std::pair<int, std::string>>& names) {
  std::string text;
  for (const auto& [column, name] : names) {
    text.resize(static_cast<std::size_t>(column - 1), ' ');
    text += name;
  }
  return text;
}

Link makeLink(std::int32_t line, std::int16_t first, std::int16_t last, std::int32_t target) {
  return Link{line, first, last, target};
}

class FileMenuTest : public ProgramTest {
 protected:
  // Empty files with these names in the test's directory.
  static void touch(const std::vector<std::string>& names) {
    for (const std::string& name : names)
      writeFile(name, "");
  }
  // A control file of `lines` lines and no links, with its text file.
  static void controlFile(const std::string& base, int lines = 3) {
    writeFile(base + ".TXT", crlfLines(numberedLines(lines)));
    writeFile(base + ".QVF", crlfLines({base + ".TXT", std::to_string(lines), "0"}));
  }
  // An encoded text file without markers, with the control and text files it belongs to.
  static void encodedFile(const std::string& base) {
    controlFile(base);
    writeFile(base + ".ETF", crlfLines({"encoded " + base, "second line"}));
  }
  // Runs from the menu; true when the program ended or a document is shown.
  bool fromMenu(const std::string& script) {
    keys.add(script);
    return runToCommandLoop(Step::showFileTypeMenu);
  }
  // A document with one link and an unsaved change, as after a mark.
  void changedDocument() {
    openDocument(numberedLines(30), {makeLink(2, 1, 4, 9)}, "BOOK.TXT");
    writeFile("BOOK.QVF", crlfLines({"BOOK.TXT", "30", "0"}));
    program.document.documentChanged = -1;
    program.documentOnScreen.reset();  // left by an earlier run of the menu in this test
  }
  std::string menuRow(int r) const { return trimmedRow(r); }
};

TEST_F(FileMenuTest, TheMenuScreenWaitsBehindItsQuestion) {
  program.searchText = "old words";
  screen.locate(25, 1);
  screen.print("an old message");
  EXPECT_FALSE(fromMenu(""));
  EXPECT_EQ(menuRow(8), from(28, "Select file type to load:"));
  EXPECT_EQ(menuRow(9), "");
  EXPECT_EQ(menuRow(10), from(30, "1) New text file"));
  EXPECT_EQ(menuRow(11), from(30, "2) Existing Quorvane file"));
  EXPECT_EQ(menuRow(12), from(30, "3) Encoded text file"));
  EXPECT_EQ(menuRow(13), from(30, "4) Abort and exit program"));
  EXPECT_EQ(menuRow(14), "");
  EXPECT_EQ(row(15), from(30, "File type? ") + std::string(40, ' '));
  EXPECT_EQ(menuRow(25), "");
  EXPECT_EQ(screen.row(), 15);
  EXPECT_EQ(screen.column(), 41);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(program.searchText, "");
}

TEST_F(FileMenuTest, OnlyTheDigitsOneToFourAreTakenAndFourEndsAtOnce) {
  program.skipEtfQuestion = -1;
  EXPECT_TRUE(fromMenu("aQ0 5<Enter><Esc><0,59><A-x><Up><click:L@30,10><none>4"));
  EXPECT_TRUE(keys.empty());
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(menuRow(r), "") << "row " << r;  // nothing echoed, the screen cleared
  EXPECT_EQ(program.skipEtfQuestion, -1);      // 4 is no file type
  EXPECT_TRUE(filesHere().empty());
}

TEST_F(FileMenuTest, UnsavedChangesAreOfferedBeforeTheMenu) {
  changedDocument();
  EXPECT_TRUE(fromMenu("n4"));
  EXPECT_EQ(readFile("BOOK.QVF"), crlfLines({"BOOK.TXT", "30", "0"}));  // nothing written

  changedDocument();
  EXPECT_TRUE(fromMenu("yn4"));  // saved; no encoded text file
  EXPECT_EQ(readFile("BOOK.QVF"), crlfLines({"BOOK.TXT", "30", "1", "2", "1", "4", "9"}));
}

TEST_F(FileMenuTest, TheGuardQuestionComesFirst) {
  changedDocument();
  EXPECT_FALSE(fromMenu(""));
  EXPECT_EQ(menuRow(25),
            from(8, "File has been changed since last save. Save modified file (Y/N)?"));
  EXPECT_EQ(menuRow(8), "");  // the menu is not shown yet
}

// The listing of all files: every ordinary file of the directory but programs, pictures and
// the program's own files, in the order of their names.
TEST_F(FileMenuTest, NewTextFileListsTheOrdinaryFilesOfTheDirectory) {
  touch({"b.txt", "A.TXT", "notes", "Run.Bat", "x.EXE", "y.com", "Z.sys", "pic.Pcx", "book.qvf",
         "BOOK.ETF", "two.dots.exe", ".hidden"});
  fs::create_directory("sub.txt");
  ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
  fs::create_symlink("b.txt", "link.txt");
  fs::create_symlink("sub.txt", "dirlink");
  fs::create_symlink("missing", "dangling");
  program.skipEtfQuestion = -1;
  EXPECT_FALSE(fromMenu("1"));
  EXPECT_EQ(program.fileType, 1);
  EXPECT_EQ(program.skipEtfQuestion, 0);
  EXPECT_EQ(program.fileContext, 0);
  EXPECT_EQ(menuRow(1), from(31, "Files on disk are:"));
  EXPECT_EQ(menuRow(2), "");
  EXPECT_EQ(menuRow(3), zones({{1, "A.TXT"}, {15, "b.txt"}, {29, "link.txt"}, {43, "notes"}}));
  EXPECT_EQ(row(4), "File name? " + std::string(69, ' '));
  EXPECT_EQ(screen.column(), 12);
}

// File names are UTF-8 here and code page 437 on the screen: a name is listed in the
// characters it shows and opens when it is typed as it is shown.
TEST_F(FileMenuTest, AUtf8NameIsListedInItsCharactersAndOpensWhenTyped) {
  writeFile("r\u00e9sum\u00e9.txt", crlfLines({"my life"}));
  EXPECT_TRUE(fromMenu("1r<130>sum<130>.txt<Enter>"));
  ASSERT_TRUE(waitingForCommand());
  EXPECT_EQ(trimmedRow(1), "my life");
  EXPECT_EQ(program.document.controlFileName, "r\x82sum\x82.QVF");
  keys.add("1");
  EXPECT_FALSE(runFrom(Step::showFileTypeMenu));
  EXPECT_EQ(menuRow(3), "r\x82sum\x82.txt");
}

struct ZoneCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> rows;  // from row 3 on; then the prompt
};

class PrintZoneTest : public FileMenuTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(PrintZoneTest, NamesStandInZonesOfFourteenColumns) {
  touch(GetParam().names);
  EXPECT_FALSE(fromMenu("1"));
  std::vector<std::string> shown;
  for (int r = 3; r < 3 + static_cast<int>(GetParam().rows.size()) + 1; ++r)
    shown.push_back(menuRow(r));
  std::vector<std::string> expected = GetParam().rows;
  expected.push_back("File name?");
  EXPECT_EQ(shown, expected);
}

const std::string name40 = std::string(36, 'f') + ".txt";
const std::string name13 = "thirteen.text";
const std::string name14 = "fourteen.texts";
const std::string name90 = std::string(86, 'g') + ".txt";
const std::string name24 = std::string(20, 'h') + ".txt";

INSTANTIATE_TEST_SUITE_P(
    Layouts, PrintZoneTest,
    ::testing::Values(
        ZoneCase{"SixNamesPutTheSixthOnTheNextRow",
                 {"A", "B", "C", "D", "E", "F"},
                 {zones({{1, "A"}, {15, "B"}, {29, "C"}, {43, "D"}, {57, "E"}}), "F"}},
        ZoneCase{"FiveNamesLeaveOneEmptyRow",
                 {"A", "B", "C", "D", "E"},
                 {zones({{1, "A"}, {15, "B"}, {29, "C"}, {43, "D"}, {57, "E"}}), ""}},
        ZoneCase{"NoNamesShowNothingUnderTheHeading", {}, {""}},
        ZoneCase{"ThirteenCharactersFitOneZone",
                 {"a", "b", name13},
                 {zones({{1, "a"}, {15, "b"}, {29, name13}})}},
        ZoneCase{"FourteenCharactersTakeTwoZones",
                 {"a", name14, "z"},
                 {zones({{1, "a"}, {15, name14}, {43, "z"}})}},
        ZoneCase{"FortyCharactersTakeThreeZones",
                 {"a", name40, "z"},
                 {zones({{1, "a"}, {15, name40}, {57, "z"}}), ""}},
        ZoneCase{"ANameThatDoesNotFitStartsTheNextRow",
                 {"a", "b", "c", name40, "z"},
                 {zones({{1, "a"}, {15, "b"}, {29, "c"}}), zones({{1, name40}, {43, "z"}})}},
        ZoneCase{"TheLastZoneTakesANameUpToColumnEighty",
                 {"a", "b", "c", "d", name24},
                 {zones({{1, "a"}, {15, "b"}, {29, "c"}, {43, "d"}, {57, name24}}), ""}},
        ZoneCase{"ANameLongerThanARowIsCutWithATilde",
                 {"a", name90, "z"},
                 {"a", name90.substr(0, 79) + "~", "z"}}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(FileMenuTest, AListingOverItsCapacitySaysHowManyMoreAndTheAskingRowStaysOnScreen) {
  std::vector<std::string> names;
  for (int n = 1; n <= 900; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", n);
    names.push_back(name);
  }
  touch(names);
  EXPECT_FALSE(fromMenu("1"));
  // 800 names fill 160 rows; the rows 1 to 24 scrolled up, row 25 stayed the message line.
  EXPECT_EQ(menuRow(22), zones({{1, "F0796.TXT"},
                                {15, "F0797.TXT"},
                                {29, "F0798.TXT"},
                                {43, "F0799.TXT"},
                                {57, "F0800.TXT"}}));
  EXPECT_EQ(menuRow(23), "... and 100 more.");
  EXPECT_EQ(menuRow(24), "File name?");
  EXPECT_EQ(menuRow(25), "");
  EXPECT_EQ(screen.row(), 24);

  // A name left out of the listing can still be typed.
  writeFile("F0900.TXT", "the last\r\n");
  EXPECT_TRUE(fromMenu("1F0900.TXT<Enter>"));
  EXPECT_EQ(trimmedRow(1), "the last");
}

TEST_F(FileMenuTest, ANewTextFileOpensAsADocumentWithoutLinksOrHistory) {
  writeFile("story.txt", crlfLines({"Once upon a time", "the end"}));
  program.document.historyDepth = 1;
  historyEntry(program.document, 1) = HistoryEntry{5, "OLD.QVF"};
  program.document.linkCount = 1;
  program.document.links[0] = makeLink(1, 1, 2, 3);
  EXPECT_TRUE(fromMenu("1story.txt<Enter>"));
  ASSERT_TRUE(waitingForCommand());
  const Document& d = program.document;
  EXPECT_EQ(d.textFileName, "story.txt");
  EXPECT_EQ(d.controlFileName, "story.QVF");
  EXPECT_EQ(d.lineCount, 2);
  EXPECT_EQ(d.linkCount, 0);
  EXPECT_EQ(d.historyDepth, 0);
  EXPECT_EQ(d.history[0].historyFile, "");
  EXPECT_EQ(trimmedRow(1), "Once upon a time");
}

// The trap resumes at the prompt: the not-found line, then the prompt on the next row.
TEST_F(FileMenuTest, ATypedTextFileThatIsNotFoundIsAskedForAgain) {
  touch({"a.txt"});
  writeFile("real.txt", crlfLines({"real text"}));
  EXPECT_FALSE(fromMenu("1nope.txt<Enter>"));
  EXPECT_EQ(menuRow(3), zones({{1, "a.txt"}, {15, "real.txt"}}));
  EXPECT_EQ(menuRow(4), "File name? nope.txt");
  EXPECT_EQ(menuRow(5), from(28, "File nope.txt not found."));
  EXPECT_EQ(menuRow(6), "File name?");
  EXPECT_EQ(screen.column(), 12);
  EXPECT_EQ(screen.bells(), 1);

  // The same again, and then a good name at that prompt.
  EXPECT_TRUE(fromMenu("1nope.txt<Enter>real.txt<Enter>"));
  ASSERT_TRUE(waitingForCommand());
  EXPECT_EQ(program.document.textFileName, "real.txt");
  EXPECT_EQ(trimmedRow(1), "real text");
  EXPECT_EQ(program.fileContext, 0);
}

// A new text file that breaks the line rules is offered for repair, and opens once repaired.
TEST_F(FileMenuTest, ATextFileThatBreaksTheRulesIsRepairedAndOpened) {
  writeFile("tabs.txt", crlfLines({"fine", "a\tb"}));
  EXPECT_FALSE(fromMenu("1tabs.txt<Enter>"));
  EXPECT_EQ(menuRow(4), from(36, "ATTENTION"));
  EXPECT_TRUE(fromMenu("1tabs.txt<Enter>y<Enter><Enter><Enter>"));
  ASSERT_TRUE(waitingForCommand());
  EXPECT_EQ(trimmedRow(1), "fine");
  EXPECT_EQ(trimmedRow(2), "a   b");
  EXPECT_EQ(readFile("tabs.BAK"), crlfLines({"fine", "a\tb"}));
  EXPECT_EQ(readFile("tabs.txt"), crlfLines({"fine", "a   b"}));
}

TEST_F(FileMenuTest, AnEmptyAnswerShowsTheMenuAgain) {
  struct Case {
    const char* what;
    std::string keys;
  };
  controlFile("ONE");
  controlFile("TWO");
  encodedFile("THREE");
  encodedFile("FOUR");
  const Case cases[] = {{"text file", "1<Enter>"},
                        {"blanks only", "1   <Enter>"},
                        {"control file", "2<Enter>"},
                        {"encoded text file", "3<Enter>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(fromMenu(c.keys));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(menuRow(8), from(28, "Select file type to load:"));
    EXPECT_EQ(menuRow(15), from(30, "File type?"));
  }
}

// With unsaved changes the guard question comes again on the way back to the menu, and it
// saves the document it was first asked about: not the emptied link table nor the names of
// a file that failed to open.
TEST_F(FileMenuTest, BackAtTheMenuTheGuardQuestionSavesTheDocumentItWasAskedAbout) {
  struct Case {
    const char* what;
    std::string keys;
  };
  controlFile("ONE");
  controlFile("TWO");
  writeFile("BAD.QVF", "not a control file\r\n");
  writeFile("old.bak", "a\tb\r\n");
  const Case cases[] = {
      {"empty answer for a text file", "1<Enter>"},
      {"a text file that is not found", "1nope.txt<Enter><Enter>"},
      {"a text file that would be its own backup", "1old.bak<Enter><Enter>"},
      {"a control file that is not found", "2NOPE<Enter><Enter>"},
      {"a control file that is refused", "2BAD<Enter><Enter>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    changedDocument();
    EXPECT_TRUE(fromMenu("n" + c.keys + "yn4"));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(readFile("BOOK.QVF"), crlfLines({"BOOK.TXT", "30", "1", "2", "1", "4", "9"}));
    EXPECT_FALSE(fs::exists("NOPE.QVF"));
    EXPECT_FALSE(fs::exists("nope.QVF"));
    EXPECT_FALSE(fs::exists("old.QVF"));
    EXPECT_EQ(readFile("old.bak"), "a\tb\r\n");
    EXPECT_EQ(readFile("BAD.QVF"), "not a control file\r\n");
  }
}

TEST_F(FileMenuTest, ControlFilesAreListedWithoutExtensionAndTheTypedOneOpens) {
  controlFile("GUIDE", 5);
  controlFile("BOOK", 7);
  controlFile("notes.v2", 9);
  writeFile("other.txt", "");
  program.document.historyDepth = 1;
  historyEntry(program.document, 1) = HistoryEntry{5, "OLD.QVF"};
  EXPECT_FALSE(fromMenu("2"));
  EXPECT_EQ(program.fileType, 2);
  EXPECT_EQ(program.fileContext, 0);
  EXPECT_EQ(menuRow(1), "");
  EXPECT_EQ(menuRow(2), from(24, "Quorvane files found on disk are:"));
  EXPECT_EQ(menuRow(3), "");
  EXPECT_EQ(menuRow(4), zones({{1, "BOOK"}, {15, "GUIDE"}, {29, "notes.v2"}}));
  EXPECT_EQ(menuRow(5), "");
  EXPECT_EQ(menuRow(6), "File name?");

  EXPECT_TRUE(fromMenu("2notes.v2<Enter>"));
  ASSERT_TRUE(waitingForCommand());
  EXPECT_EQ(program.document.controlFileName, "NOTES.V2.QVF");
  EXPECT_EQ(program.document.lineCount, 9);
  EXPECT_EQ(program.document.historyDepth, 0);
}

TEST_F(FileMenuTest, ATypedControlFileThatIsNotFoundIsAskedForAgainAtColumnOne) {
  controlFile("GUIDE", 5);
  controlFile("BOOK", 7);
  EXPECT_FALSE(fromMenu("2nope<Enter>"));
  EXPECT_EQ(menuRow(6), "File name? nope");
  EXPECT_EQ(menuRow(7), from(28, "File NOPE.QVF not found."));
  EXPECT_EQ(menuRow(8), "File name?");
  EXPECT_EQ(screen.column(), 12);
  EXPECT_TRUE(fromMenu("2nope<Enter>book<Enter>"));
  ASSERT_TRUE(waitingForCommand());
  EXPECT_EQ(program.document.controlFileName, "BOOK.QVF");
  EXPECT_EQ(program.document.lineCount, 7);
}

TEST_F(FileMenuTest, TheOnlyControlFileOrEncodedTextFileOpensWithoutAQuestion) {
  controlFile("only", 4);
  program.document.historyDepth = 1;
  EXPECT_TRUE(fromMenu("2"));
  ASSERT_TRUE(waitingForCommand());
  EXPECT_EQ(program.document.controlFileName, "ONLY.QVF");
  EXPECT_EQ(program.document.lineCount, 4);
  EXPECT_EQ(program.document.historyDepth, 0);

  encodedFile("SOLE");  // with its control file: still the only encoded text file
  program.document.historyDepth = 1;
  EXPECT_TRUE(fromMenu("3"));
  ASSERT_TRUE(waitingForCommand());
  EXPECT_EQ(program.document.controlFileName, "SOLE.QVF");
  EXPECT_EQ(trimmedRow(1), "encoded SOLE");
  EXPECT_EQ(program.document.historyDepth, 0);
  EXPECT_EQ(program.fileType, 3);
}

TEST_F(FileMenuTest, NoControlFileOrEncodedTextFileEndsTheProgram) {
  touch({"a.txt", "b.etf.txt"});
  EXPECT_TRUE(fromMenu("2"));
  EXPECT_EQ(menuRow(10), from(19, "No Quorvane files found. Program aborting."));
  EXPECT_TRUE(fromMenu("3"));
  EXPECT_EQ(menuRow(10), from(17, "No encoded text files found. Program aborting."));
}

TEST_F(FileMenuTest, EncodedTextFilesAreListedAndATypedNameIsCompletedWithEtf) {
  encodedFile("BOOK");
  encodedFile("guide");
  EXPECT_FALSE(fromMenu("3"));
  EXPECT_EQ(menuRow(2), from(22, "Encoded text files found on disk are:"));
  EXPECT_EQ(menuRow(4), zones({{1, "BOOK"}, {15, "guide"}}));
  EXPECT_EQ(menuRow(6), "File name?");
  EXPECT_TRUE(fromMenu("3book<Enter>"));
  ASSERT_TRUE(waitingForCommand());
  EXPECT_EQ(program.chosenFileName, "book.ETF");
  EXPECT_EQ(program.document.controlFileName, "BOOK.QVF");
  EXPECT_EQ(trimmedRow(1), "encoded BOOK");
}

TEST_F(FileMenuTest, AnEncodedTextFileNameIsCompletedOnlyWhenItLacksOne) {
  struct Case {
    const char* typed;
    const char* chosen;
  };
  encodedFile("BOOK");
  encodedFile("notes.v2");
  writeFile("plain.txt", "");
  const Case cases[] = {{"BOOK", "BOOK.ETF"},
                        {"BOOK.ETF", "BOOK.ETF"},
                        {"notes.v2", "notes.v2.ETF"},  // as the listing shows it
                        {"plain.txt", "plain.txt"},    // a file of that name exists
                        {"other.x", "other.x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    program.chosenFileName.clear();
    keys.add(std::string("3") + c.typed + "<Enter>");
    // The import follows; what it makes of the name is its own business here.
    try {
      Step step = Step::showFileTypeMenu;
      while (step != Step::decodeEtf)
        step = run(program, step);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(program.chosenFileName, c.chosen);
  }
}

// A listing that fails goes to the error trap with the listing's context.
TEST_F(FileMenuTest, AListingThatFailsGoesToTheTrap) {
  struct FailingList : DiskFiles {
    std::vector<std::string> list(const std::string& pattern) override {
      if (failures-- > 0) throw DeviceError(number, "listing failed");
      return DiskFiles::list(pattern);
    }
    int number = 53;
    int failures = 1;
  };
  struct Case {
    const char* what;
    char choice;
    int number;
    int context;
    std::vector<std::pair<int, std::string>> rows;
  };
  controlFile("ONE");
  controlFile("TWO");
  const Case cases[] = {
      {"all files", '1', 53, 1, {{10, from(24, "No files found. Program aborting.")}}},
      {"control files", '2', 76, 2, {{1, from(18, "Undefined file not found. Program aborting.")}}},
      {"encoded text files",
       '3',
       75,
       10,
       {{1, from(18, "Undefined file not found. Program aborting.")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingList failing;
    failing.number = c.number;
    ScriptedKeys failingKeys(mouse);
    Program p{Platform{screen, failingKeys, mouse, failing, interpreter, video}};
    p.trapInstalled = true;
    failingKeys.add(std::string(1, c.choice));
    runProgram(p, Step::showFileTypeMenu);
    EXPECT_EQ(p.fileContext, c.context);
    for (const auto& [r, text] : c.rows)
      EXPECT_EQ(trimmedRow(r), text);
  }
}

TEST_F(FileMenuTest, ADriveThatIsNotReadyWhileListingIsAskedForAndTheListingRepeated) {
  struct NotReadyOnce : DiskFiles {
    std::vector<std::string> list(const std::string& pattern) override {
      if (failures-- > 0) throw DeviceError(71, "not ready");
      return DiskFiles::list(pattern);
    }
    int failures = 1;
  } disk;
  controlFile("ONE");
  controlFile("TWO");
  ScriptedKeys diskKeys(mouse);
  Program p{Platform{screen, diskKeys, mouse, disk, interpreter, video}};
  p.trapInstalled = true;
  diskKeys.add("2x ");
  EXPECT_THROW(runProgram(p, Step::showFileTypeMenu), ScriptExhausted);
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(trimmedRow(25), "");  // the message went with the listing made
  EXPECT_EQ(trimmedRow(2), from(24, "Quorvane files found on disk are:"));
  EXPECT_EQ(trimmedRow(4), zones({{1, "ONE"}, {15, "TWO"}}));
  EXPECT_EQ(trimmedRow(6), "File name?");
  EXPECT_EQ(p.fileContext, 0);
}

// After an unexpected failure on the way to another document the trap shows the page again:
// the page of the document that was open, with its links and its unsaved change.
TEST_F(FileMenuTest, AfterAFailureTheTrapShowsTheDocumentThatWasOpen) {
  struct OddListing : DiskFiles {
    std::vector<std::string> list(const std::string&) override {
      throw DeviceError(140, "something odd");
    }
  } disk;
  ScriptedKeys diskKeys(mouse);
  Program p{Platform{screen, diskKeys, mouse, disk, interpreter, video}};
  p.trapInstalled = true;
  p.view.legendText = commandBar;
  openDocument(numberedLines(30), {makeLink(2, 1, 4, 9)}, "BOOK.TXT");
  p.document = program.document;
  p.document.documentChanged = -1;
  diskKeys.add("n1 ");
  EXPECT_THROW(runProgram(p, Step::showFileTypeMenu), ScriptExhausted);
  EXPECT_EQ(trimmedRow(1), "line 1");
  EXPECT_EQ(p.document.linkCount, 1);
  EXPECT_EQ(p.document.documentChanged, -1);
  EXPECT_EQ(screen.at(2, 1).attribute,
            makeAttribute(p.colors.linkForeground, p.colors.linkBackground));
}

// <L>oad in each of its forms: the guard question, then the menu.
TEST_F(FileMenuTest, LoadAsksAboutUnsavedChangesAndShowsTheMenu) {
  for (const char* load : {"l", "L", "<A-l>", "<C-l>"}) {
    SCOPED_TRACE(load);
    changedDocument();
    keys.add(std::string(load) + "yn");
    EXPECT_FALSE(runFrom(Step::drawPageFromTop));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(readFile("BOOK.QVF"), crlfLines({"BOOK.TXT", "30", "1", "2", "1", "4", "9"}));
    EXPECT_EQ(menuRow(8), from(28, "Select file type to load:"));
  }
}

// A link word that holds ".QVF" but does not end in it names no control file: the menu, whose
// guard question can still save the document that was left, under its own name.
TEST_F(FileMenuTest, ALinkToANameThatIsNotAControlFileShowsTheMenu) {
  changedDocument();
  Document& d = program.document;
  d.windowLines[0] = "see OLD.QVF.BAK";
  d.links[1] = makeLink(1, 5, 15, 0);  // its own line: a file link
  d.linkCount = 2;
  program.view.cursorRow = 1;
  program.view.cursorColumn = 6;
  keys.add("jyn");
  EXPECT_FALSE(runFrom(Step::placeCursor));
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(menuRow(8), from(28, "Select file type to load:"));
  EXPECT_EQ(readFile("BOOK.QVF"),
            crlfLines({"BOOK.TXT", "30", "2", "2", "1", "4", "9", "1", "5", "15", "0"}));
  EXPECT_FALSE(fs::exists("OLD.QVF.BAK"));
}

}  // namespace
}  // namespace qv::test
