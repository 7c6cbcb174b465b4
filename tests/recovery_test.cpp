// Nothing is lost when a file operation fails: the import keeps the old files, a failed open
// keeps the document on the screen, an abort offers to save unsaved links, and Esc at a device
// message gives the operation up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "browser/marking.h"
#include "shell/message_line.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"
#include "tests/support/read_only_directory.h"
#include "tests/support/watched_calls.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Op = FaultyFiles::Operation;

const std::string guardText = "File has been changed since last save. Save modified file (Y/N)?";
const std::string oldBookText = crlfLines({"old text", "of the book"});
const std::string oldBookControl = crlfLines({"BOOK.TXT", "2", "0"});

// The document on the screen, OLD.TXT, has one unsaved link; its program runs on files that
// fail where a test says.
class RecoveryTest : public ProgramTest {
 protected:
  RecoveryTest() {
    openDocument({"Open OTHER.QVF now", "second line"}, {Link{1, 6, 14, 0}}, "OLD.TXT");
    program.document.documentChanged = -1;
    failing.document = program.document;
    failing.view = program.view;
    failing.trapInstalled = true;
  }
  // Runs from `first` until the program ends (true) or the key script is used up (false).
  bool run(Step first) {
    try {
      runProgram(failing, first);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  std::string centred(int r) const {
    const std::string text = trimmedRow(r);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
  }
  void writeBook() {
    writeFile("BOOK.QVF", oldBookControl);
    writeFile("BOOK.TXT", oldBookText);
    std::vector<std::string> etf = {"new " + std::string("\x01\x84\x83") + "text\x7f",
                                    std::string("\x02\x84\x83") + "target"};
    for (int n = 1; n <= 20; ++n)
      etf.push_back("a new line of the book, number " + std::to_string(n));
    writeFile("BOOK.ETF", crlfLines(etf));
    failing.chosenFileName = "BOOK.ETF";
  }
  // The page of OLD.TXT is back, its unsaved link still marked as changed.
  void expectOldDocumentOnScreen() {
    EXPECT_EQ(trimmedRow(1), "Open OTHER.QVF now");
    EXPECT_EQ(failing.document.controlFileName, "OLD.QVF");
    EXPECT_EQ(failing.document.textFileName, "OLD.TXT");
    EXPECT_EQ(failing.document.linkCount, 1);
    EXPECT_EQ(failing.document.documentChanged, -1);
  }

  WatchedCalls calls;  // the system calls below the files, for faults that only they can make
  DiskFiles watchedDisk{calls};
  FaultyFiles faulty{watchedDisk};
  Program failing{Platform{screen, keys, mouse, faulty, interpreter, video}};
};

TEST_F(RecoveryTest, AnImportThatCannotWriteItsFilesKeepsTheOldOnesAndTheDocumentOnScreen) {
  const std::int64_t newText = 2 + 12 + 20 * 33 + 2 * 22;  // a little less than BOOK.TXT's bytes
  struct Case {
    const char* what;
    std::int64_t room;
    std::string keys;
  };
  const Case cases[] = {
      {"the disk fills while the text file is written", 100, "  "},
      {"the disk fills while the control file is written", newText + 5, "  "},
      {"Esc gives up at the device message", 100, "<Esc>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBook();
    failing.document = program.document;
    faulty.fillAfter(c.room);
    keys.add(c.keys);
    EXPECT_FALSE(run(Step::decodeEtf));
    faulty.clearFaults();
    EXPECT_EQ(readFile("BOOK.TXT"), oldBookText);
    EXPECT_EQ(readFile("BOOK.QVF"), oldBookControl);
    EXPECT_EQ(filesHere(),
              (std::vector<std::string>{"BOOK.ETF", "BOOK.QVF", "BOOK.TXT", "OLD.TXT"}));
    expectOldDocumentOnScreen();
    EXPECT_EQ(centred(25), "BOOK.ETF was not imported; BOOK.TXT and BOOK.QVF are unchanged.");
    keys.add("q");  // the links of the document on the screen can still be saved
    EXPECT_FALSE(run(Step::waitForCommand));
    EXPECT_EQ(centred(25), guardText);
    keys.add("qn");  // the question again, and N ends without saving
    EXPECT_TRUE(run(Step::waitForCommand));
  }
}

TEST_F(RecoveryTest, AnImportWithRoomForBothFilesStillWorksThroughTheFaultyLayer) {
  writeBook();
  faulty.fillAfter(4096);
  keys.add("");
  EXPECT_FALSE(run(Step::decodeEtf));
  EXPECT_EQ(trimmedRow(1), "new text");
  EXPECT_EQ(failing.document.controlFileName, "BOOK.QVF");
  EXPECT_EQ(failing.document.documentChanged, 0);
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.ETF", "BOOK.QVF", "BOOK.TXT", "OLD.TXT"}));
  const std::string counts = crlfLines({"BOOK.TXT", "22", "1", "1"});
  EXPECT_EQ(readFile("BOOK.QVF").substr(0, counts.size()), counts);
}

// Every state a crash can leave an import in, made on disk: the next open finds the text file
// and the control file both old or both new, and says so when it finished the import; the next
// import then works and leaves nothing behind.
TEST_F(RecoveryTest, AnImportCutOffByACrashLeavesBothFilesOldOrBothNew) {
  writeBook();
  keys.add("");
  EXPECT_FALSE(run(Step::decodeEtf));  // a whole import gives the new files
  const std::string newText = readFile("BOOK.TXT"), newControl = readFile("BOOK.QVF");
  const std::string stagedText = ".BOOK.TXT.import", stagedControl = ".BOOK.QVF.import";

  struct Case {
    const char* when;
    std::vector<std::pair<std::string, std::string>> files;  // besides BOOK.ETF and OLD.TXT
    bool finished;
  };
  const Case cases[] = {
      {"while the text is staged",
       {{"BOOK.TXT", oldBookText}, {"BOOK.QVF", oldBookControl}, {stagedText, newText}},
       false},
      {"with both files staged",
       {{"BOOK.TXT", oldBookText},
        {"BOOK.QVF", oldBookControl},
        {stagedText, newText},
        {stagedControl, newControl}},
       true},
      {"with the old text moved to the backup",
       {{"BOOK.bfx", oldBookText},
        {"BOOK.QVF", oldBookControl},
        {stagedText, newText},
        {stagedControl, newControl}},
       true},
      {"with the new text in place",
       {{"BOOK.bfx", oldBookText},
        {"BOOK.TXT", newText},
        {"BOOK.QVF", oldBookControl},
        {stagedControl, newControl}},
       true},
      {"before the backup was removed",
       {{"BOOK.bfx", oldBookText}, {"BOOK.TXT", newText}, {"BOOK.QVF", newControl}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    for (const std::string& name :
         std::vector<std::string>{"BOOK.TXT", "BOOK.QVF", "BOOK.bfx", stagedText, stagedControl})
      fs::remove(name);
    for (const auto& [name, bytes] : c.files)
      writeFile(name, bytes);
    const bool wasNew = readFile("BOOK.QVF") == newControl;

    failing.document.controlFileName = "BOOK";
    keys.add("");
    EXPECT_FALSE(run(Step::openDocumentByName));
    const bool isNew = readFile("BOOK.TXT") == newText;
    EXPECT_EQ(isNew, c.finished || wasNew);
    EXPECT_EQ(readFile("BOOK.QVF"), isNew ? newControl : oldBookControl);
    EXPECT_EQ(readFile("BOOK.TXT"), isNew ? newText : oldBookText);
    EXPECT_EQ(trimmedRow(1), isNew ? "new text" : "old text");
    EXPECT_EQ(centred(25) ==
                  "An import cut off by a crash was finished: BOOK.TXT and BOOK.QVF "
                  "are new.",
              c.finished);

    failing.chosenFileName = "BOOK.ETF";  // the author imports again
    keys.add("");
    EXPECT_FALSE(run(Step::decodeEtf));
    EXPECT_EQ(readFile("BOOK.TXT"), newText);
    EXPECT_EQ(readFile("BOOK.QVF"), newControl);
    EXPECT_FALSE(fs::exists("BOOK.bfx"));
    EXPECT_FALSE(fs::exists(stagedText));
    EXPECT_FALSE(fs::exists(stagedControl));
  }
}

TEST_F(RecoveryTest, AFailedDocumentJumpKeepsTheDocumentOnScreenForTheNextSave) {
  fs::create_symlink("OTHER.QVF", "OTHER.QVF");  // a loop: the open fails with ELOOP
  failing.view.cursorRow = 1;
  failing.view.cursorColumn = 6;
  failing.commandKey = charKey('j');
  keys.add(" ");  // at "Error # 140. Inform Tavelmoor."
  EXPECT_FALSE(run(Step::jumpCommand));
  expectOldDocumentOnScreen();
  keys.add("dn");
  EXPECT_FALSE(run(Step::waitForCommand));
  EXPECT_TRUE(fs::is_symlink("OTHER.QVF"));
  EXPECT_EQ(readFile("OLD.QVF"), crlfLines({"OLD.TXT", "2", "1", "1", "6", "14", "0"}));
}

// The document put back after a failed open has its whole link table and window again: a
// second link can be marked on its other line.
TEST_F(RecoveryTest, TheDocumentPutBackTakesANewLink) {
  fs::create_symlink("OTHER.QVF", "OTHER.QVF");
  failing.view.cursorRow = 1;
  failing.view.cursorColumn = 6;
  failing.commandKey = charKey('j');
  keys.add(" ");
  EXPECT_FALSE(run(Step::jumpCommand));
  expectOldDocumentOnScreen();
  failing.view.cursorRow = 2;
  failing.view.cursorColumn = 1;
  keys.add("<Right><Right><Right><Right><Right><Enter>");
  EXPECT_EQ(markCommand(failing), Step::placeCursor);
  const Document& d = failing.document;
  ASSERT_EQ(d.linkCount, 2);
  EXPECT_EQ(link(d, 1).linkLine, 1);
  EXPECT_EQ(link(d, 2).linkLine, 2);
  EXPECT_EQ(link(d, 2).linkLastColumn, 6);
  EXPECT_EQ(lineText(d, 2), "second line");
}

TEST_F(RecoveryTest, AFailedOpenFromTheCommandLineLeavesNoDocumentToSave) {
  fs::create_symlink("OTHER.QVF", "OTHER.QVF");
  fs::remove("OLD.TXT");
  failing.commandLineTail = "OTHER";
  keys.add("ny d");  // monochrome, colours fine, space at the error, then <D>
  EXPECT_FALSE(run(Step::startProgram));
  EXPECT_EQ(centred(25), "No document is loaded. Press space bar to continue.");
  EXPECT_TRUE(fs::is_symlink("OTHER.QVF"));
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"OTHER.QVF"}));
}

// A text file that is a symbolic link leading round in a circle is a text file that is not
// there, told as the missing file is; a control file that is one stays an unexpected error
// (above).
TEST_F(RecoveryTest, ATextFileThatIsALinkLoopIsToldAsAMissingFile) {
  fs::create_symlink("LOOP.TXT", "LOOP.TXT");
  writeFile("LOOPDOC.QVF", crlfLines({"LOOP.TXT", "1", "0"}));
  struct Case {
    const char* what;
    Step first;
    bool ends;
    std::vector<std::string> told;  // consecutive rows, without the blanks in front
  };
  const Case cases[] = {
      {"a new text file typed",
       Step::examineTextFile,
       false,
       {"File LOOP.TXT not found.", "File name?"}},
      {"the text file of a control file",
       Step::readControlFile,
       true,
       {"The file LOOP.TXT specified by LOOPDOC.QVF", "is missing. Program aborting."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen.clearTextArea();
    failing.document = program.document;
    failing.document.documentChanged = 0;
    failing.document.controlFileName = "LOOPDOC";
    failing.chosenFileName = "LOOP.TXT";
    EXPECT_EQ(run(c.first), c.ends);
    std::vector<std::string> rows;
    for (int r = 1; r <= 24; ++r)
      if (!centred(r).empty()) rows.push_back(centred(r));
    EXPECT_TRUE(std::search(rows.begin(), rows.end(), c.told.begin(), c.told.end()) != rows.end())
        << ::testing::PrintToString(rows);
  }
}

TEST_F(RecoveryTest, AnAbortOffersToSaveUnsavedLinksFirst) {
  struct Case {
    const char* what;
    Step first;
    int row;
    std::string abort;
  };
  const Case cases[] = {
      {"Back to a document whose control file is gone", Step::backCommand, 1,
       "Undefined file not found. Program aborting."},
      {"the text file deleted while its document is open", Step::drawPageAtColumnOne, 1,
       "Undefined file not found. Program aborting."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("OLD.QVF");
    openDocument(numberedLines(800), {Link{1, 1, 4, 0}}, "OLD.TXT");
    failing.document = program.document;
    failing.document.documentChanged = -1;
    failing.document.topOffset = 770;  // outside the window: the drawing reloads it
    failing.document.historyDepth = 1;
    historyEntry(failing.document, 1) = HistoryEntry{0, "GONE.QVF"};
    fs::remove("OLD.TXT");
    keys.add("yn");  // save the links; no encoded text file
    EXPECT_TRUE(run(c.first));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(centred(c.row), c.abort);
    EXPECT_EQ(readFile("OLD.QVF"), crlfLines({"OLD.TXT", "800", "1", "1", "1", "4", "0"}));
  }
}

// Esc at "Press space bar to continue." still ends the program, but unsaved links are offered
// for saving first: N leaves the files as they were, Y saves them.
TEST_F(RecoveryTest, EscAtPressSpaceBarAsksAboutUnsavedLinksBeforeTheEnd) {
  struct Case {
    const char* answer;  // Y is followed by the question about the encoded file
    bool saved;
  };
  const Case cases[] = {{"N", false}, {"YN", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    fs::remove("OLD.QVF");
    failing.document.documentChanged = -1;
    faulty.failOn(Op::openOutput, 1, 140);  // an unexpected error: "Error # 140. ..."
    keys.add(std::string("<Esc>") + c.answer);
    EXPECT_TRUE(run(Step::diskCommand));
    EXPECT_TRUE(keys.empty());
    if (!c.saved) {
      EXPECT_EQ(centred(25), guardText);
    }
    EXPECT_EQ(fs::exists("OLD.QVF"), c.saved);
  }
}

// The same after a search that finds nothing: the mark made before it is not lost.
TEST_F(RecoveryTest, EscAfterAFailedSearchAsksAboutTheUnsavedLink) {
  keys.add("Snowhere<Enter><Esc>YN");
  EXPECT_TRUE(run(Step::waitForCommand));
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(readFile("OLD.QVF").substr(0, 9), "OLD.TXT\r\n");
}

TEST_F(RecoveryTest, EscAtADeviceMessageGivesUpAndTheDocumentStaysChanged) {
  struct Case {
    int number;
    Op operation;
    std::string message;
  };
  const Case cases[] = {
      {24, Op::openOutput, "Device not ready. Fix and and press space bar."},
      {25, Op::write, "Device not ready. Fix and and press space bar."},
      {27, Op::close, "Device not ready. Fix and and press space bar."},
      {57, Op::write, "Device not ready. Fix and and press space bar."},
      {72, Op::openOutput, "Bad disk. Replace and press space bar."},
      {61, Op::close, "Disk full. Replace and press space bar."},
      {67, Op::openOutput, "Disk full. Replace and press space bar."},
      {70, Op::openOutput, "Disk write protected. Change disk and press space bar."},
      {71, Op::write, "Disk not ready. Fix and press space bar."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    faulty.failOn(c.operation, 1, c.number);
    keys.add("xy");  // other keys are still ignored there
    EXPECT_FALSE(run(Step::diskCommand));
    EXPECT_EQ(centred(25), c.message);
    faulty.failOn(c.operation, 1, c.number);
    keys.add("xy<Esc>");
    EXPECT_FALSE(run(Step::diskCommand));
    EXPECT_EQ(centred(25), "OLD.QVF could not be written.");
    expectOldDocumentOnScreen();
    EXPECT_FALSE(fs::exists("OLD.QVF"));
    faulty.clearFaults();
  }
}

// Once the call that a device message stopped has been carried out again and has worked, row 25
// no longer asks for anything: what follows (the repair's offer, a listing's prompt) is not
// asked under "Disk full. Replace and press space bar.".
TEST_F(RecoveryTest, ADeviceMessageIsClearedOnceTheRetriedCallWorks) {
  writeFile("T.TXT", "one\ttwo\r\n");
  struct Case {
    const char* what;
    Step first;
    Op operation;
    int number;
    std::string keys;
    int row;  // a row of what follows the retried call
    std::string shown;
  };
  const Case cases[] = {
      {"the repair offered after the text file opened", Step::examineTextFile, Op::openInput, 61,
       " ", 4, "ATTENTION"},
      {"the prompt after the listing of all files", Step::showFileTypeMenu, Op::list, 57, "1 ", 1,
       "Files on disk are:"},
      {"the prompt after the listing of control files", Step::showFileTypeMenu, Op::list, 72, "2 ",
       10, "No Quorvane files found. Program aborting."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    failing.document.documentChanged = 0;
    failing.chosenFileName = "T.TXT";
    faulty.failOn(c.operation, 1, c.number);
    keys.add(c.keys);
    run(c.first);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(centred(c.row), c.shown);
    EXPECT_EQ(centred(25), "");
    faulty.clearFaults();
  }
}

// A save whose sync fails, the file's own or its directory's after the rename, is not done: the
// device message, and after Esc the page with what failed, its links still to be saved.
TEST_F(RecoveryTest, AFailedSyncOfTheFileOrOfItsDirectoryIsAFailedSave) {
  for (const char* what : {"new file", "directory ."}) {
    SCOPED_TRACE(what);
    calls.failOn("fsync", what, EIO);
    keys.add("x");
    EXPECT_FALSE(run(Step::diskCommand));
    EXPECT_EQ(centred(25), "Device not ready. Fix and and press space bar.");
    calls.failOn("fsync", what, EIO);
    keys.add("<Esc>");
    EXPECT_FALSE(run(Step::diskCommand));
    EXPECT_EQ(centred(25), "OLD.QVF could not be written.");
    expectOldDocumentOnScreen();
    calls.clearFaults();
  }
}

TEST_F(RecoveryTest, EscAtADeviceMessageWhileAnotherDocumentLoadsKeepsTheOneOnScreen) {
  writeFile("OTHER.QVF", crlfLines({"OTHER.TXT", "1", "0"}));
  writeFile("OTHER.TXT", crlfLines({"the other document"}));
  faulty.failOn(Op::openBinary, 1, 57, 1, "OTHER.TXT");
  failing.view.cursorRow = 1;
  failing.view.cursorColumn = 6;
  failing.commandKey = charKey('j');
  keys.add("<Esc>");
  EXPECT_FALSE(run(Step::jumpCommand));
  EXPECT_EQ(centred(25), "OTHER.TXT could not be read.");
  expectOldDocumentOnScreen();
}

// A document longer than its window and than the table of line positions, read at its end,
// put back after an open of another document failed (before the other's text was opened, at
// its open, in the middle of its reading): paging, End and a search show the lines they show
// when no open had failed, so every line is still found where it starts.
TEST_F(RecoveryTest, TheDocumentPutBackFindsItsLinesAsBefore) {
  const int lines = 40000;
  std::vector<std::string> text = numberedLines(lines);
  text[lines - 11] = "see OTHER.QVF";  // line 39990, on the last page
  writeFile("BIG.TXT", crlfLines(text));
  writeFile("BIG.QVF", crlfLines({"BIG.TXT", std::to_string(lines), "1", std::to_string(lines - 10),
                                  "5", "13", std::to_string(lines - 11)}));
  writeFile("OTHER.QVF", crlfLines({"OTHER.TXT", "30000", "0"}));
  writeFile("OTHER.TXT", crlfLines(numberedLines(30000)));
  const std::string keysAfter[] = {"<PgUp>",
                                   "<PgUp>",
                                   "<PgDn>",
                                   "<Home>",
                                   "Sline 33333<Enter>",
                                   "<PgDn>",
                                   "<PgUp>",
                                   "<End>",
                                   "<C-PgUp>",
                                   "<PgUp>",
                                   "<Home>",
                                   "Sline 512<Enter>",
                                   "n",
                                   "<End>",
                                   "<Home>",
                                   "Sline 39999<Enter>"};
  // The rows shown after each key, from the page at the end.
  const auto pagesAfterKeys = [&](const std::function<void()>& failOpen) {
    faulty.clearFaults();
    failing.document = Document{};
    createEmptyDocument(failing.document);
    failing.document.controlFileName = "BIG.QVF";
    failing.searchText.clear();
    keys.add("<End>");
    EXPECT_FALSE(run(Step::readControlFile));
    failOpen();
    std::vector<std::string> pages;
    for (const std::string& key : keysAfter) {
      keys.add(key);
      EXPECT_FALSE(run(Step::waitForCommand));
      std::string page = key + ":";
      for (int r = 1; r <= 25; ++r)
        page += " " + trimmedRow(r) + ",";
      pages.push_back(page);
    }
    return pages;
  };
  const auto jump = [&](const std::string& keysThen) {
    const int row = lines - 10 - failing.document.topOffset;
    ASSERT_EQ(trimmedRow(row), "see OTHER.QVF");
    failing.view.cursorRow = row;
    failing.view.cursorColumn = 6;
    failing.commandKey = charKey('j');
    keys.add(keysThen);
    EXPECT_FALSE(run(Step::jumpCommand));
    EXPECT_EQ(failing.document.controlFileName, "BIG.QVF");
    EXPECT_EQ(trimmedRow(row), "see OTHER.QVF");
  };
  const std::vector<std::string> expected = pagesAfterKeys([] {});
  ASSERT_EQ(expected[0].substr(0, 24), "<PgUp>: line 39954, line");
  struct Failure {
    const char* what;
    std::function<void()> fail;
  };
  const Failure failures[] = {
      {"a control file that is a link loop",
       [&] {
         fs::remove("OTHER.QVF");
         fs::create_symlink("OTHER.QVF", "OTHER.QVF");
         jump(" ");
         fs::remove("OTHER.QVF");
         writeFile("OTHER.QVF", crlfLines({"OTHER.TXT", "30000", "0"}));
       }},
      {"the other text failing to open",
       [&] {
         faulty.failOn(Op::openBinary, 1, 57, 1, "OTHER.TXT");
         jump("<Esc>");
       }},
      {"the other text failing half read",
       [&] {
         faulty.failOn(Op::read, 2, 57, 1, "OTHER.TXT");
         jump("<Esc>");
       }},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(pagesAfterKeys(f.fail), expected);
  }
}

TEST_F(RecoveryTest, AReadOnlyDirectoryNoLongerTrapsTheUser) {
  ReadOnlyDirectory readOnly(dir.path());
  if (!readOnly.active()) GTEST_SKIP() << readOnly.why();
  keys.add("<Esc>");
  EXPECT_FALSE(run(Step::diskCommand));
  EXPECT_EQ(centred(25), "OLD.QVF could not be written.");
  expectOldDocumentOnScreen();
  keys.add("q");
  EXPECT_FALSE(run(Step::waitForCommand));
  EXPECT_EQ(centred(25), guardText);
  keys.add("qn");  // the question again, and N ends without saving
  EXPECT_TRUE(run(Step::waitForCommand));
  EXPECT_EQ(screen.cursorShape(), CursorShape::underline);
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"OLD.TXT"}));
}

}  // namespace
}  // namespace qv::test
