/*
 * Checks what a save leaves on disk, on row 25 and in the changed flag, both when it works and
 * when a file operation fails. SavingTest opens a three-line text with one link beside a control
 * file without links, so the bytes of BOOK.QVF show whether a save took place. Its tests call the
 * commands directly; FailingSaveTest copies that state into a second Program over FaultyFiles and
 * enters through runProgram. Keys are queued before the call that reads them, because running out
 * of them throws ScriptExhausted.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/command_loop.h"
#include "browser/marking.h"
#include "document/saving.h"
#include "shell/message_line.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"
#include "tests/support/read_only_directory.h"

namespace qv::test {
namespace {

const std::string etfQuestion = "Control file saved. Save encoded text file also (Y/N)?";
const std::string guardText = "File has been changed since last save. Save modified file (Y/N)?";
const std::string oldControl = "BOOK.TXT\r\n3\r\n0\r\n";

Link makeLink(std::int32_t line, int first, int last, std::int32_t target) {
  return Link{line, static_cast<std::int16_t>(first), static_cast<std::int16_t>(last), target};
}

class SavingTest : public ProgramTest {
 protected:
  SavingTest() {
    program.colorMonitor = -1;
    openDocument({"See the index.", "More text", "Index"}, {makeLink(1, 9, 13, 2)}, "BOOK.TXT");
    writeFile("BOOK.QVF", oldControl);
  }
  // trimmedRow keeps the blanks in front of centred text, so they are cut off here. A blank row
  // gives npos, on which substr would throw, hence the separate empty result.
  std::string message() const {
    const std::string text = trimmedRow(25);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
  }
  std::string centredRow(int r) const {
    const std::string text = trimmedRow(r);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
  }
  const std::string newControl = "BOOK.TXT\r\n3\r\n1\r\n1\r\n9\r\n13\r\n2\r\n";
  const std::string newEtf = "See the \x01\x84\x83index\x7f.\r\nMore text\r\n\x02\x84\x83Index\r\n";
};

TEST_F(SavingTest, DiskWithoutChangesStillWritesTheControlFileAndAsks) {
  keys.add("xn");
  EXPECT_EQ(diskCommand(program), Step::finishDrawing);
  EXPECT_EQ(readFile("BOOK.QVF"), newControl);
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.QVF", "BOOK.TXT"}));
  EXPECT_EQ(message(), etfQuestion);
  const int column = static_cast<int>(trimmedRow(25).find('C')) + 1;
  EXPECT_EQ(attributeAt(25, column), makeAttribute(13, 0));  // the prompt colours
  EXPECT_EQ(program.document.documentChanged, 0);
}

// A control file that holds another text file's links is replaced only when the author says so.
TEST_F(SavingTest, AControlFileOfAnotherTextFileIsReplacedOnlyWhenTheAuthorSaysSo) {
  struct Case {
    std::string firstLine;
    std::string keys;
    bool asked;
    bool replaced;
  };
  // In the first row y replaces the file and n then declines the encoded text file. The second
  // row's n refuses the replacement, while the third row's n already answers the question about
  // the encoded text file.
  const Case cases[] = {
      {"NOTES.TXT", "xyn", true, true},  // only Y or N answers
      {"NOTES.TXT", "n", true, false},
      {"book.txt", "n", false, true},  // its own control file, named in another case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine + " " + c.keys);
    const std::string control = c.firstLine + "\r\n3\r\n0\r\n";
    writeFile("BOOK.QVF", control);
    program.document.documentChanged = -1;
    keys.add(c.keys);
    if (c.asked && !c.replaced) {
      // A refusal leaves diskCommand by exception instead of returning the next step, and the
      // links stay marked as unsaved.
      EXPECT_THROW(diskCommand(program), ResumeAt);
      EXPECT_EQ(message(), "BOOK.QVF holds the links of NOTES.TXT. Replace it (Y/N)?");
      EXPECT_EQ(program.document.documentChanged, -1);
    } else {
      EXPECT_EQ(diskCommand(program), Step::finishDrawing);
    }
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(readFile("BOOK.QVF"), c.replaced ? newControl : control);
  }
}

TEST_F(SavingTest, YesWritesTheEncodedTextFileNextToTheControlFile) {
  program.document.documentChanged = -1;
  keys.add("y");
  diskCommand(program);
  EXPECT_EQ(readFile("BOOK.QVF"), newControl);
  EXPECT_EQ(program.etfFileName, "BOOK.ETF");
  EXPECT_EQ(readFile("BOOK.ETF"), newEtf);
  EXPECT_EQ(program.document.documentChanged, 0);
}

TEST_F(SavingTest, ADocumentWithoutLinksSavesThreeLines) {
  program.document.linkCount = 0;
  keys.add("N");
  saveDocument(program);
  EXPECT_EQ(readFile("BOOK.QVF"), oldControl);
}

TEST_F(SavingTest, GuardQuestion) {
  struct Case {
    const char* what;
    std::int32_t changed;
    std::string keys;
    std::string control;
    bool etf;
  };
  const Case cases[] = {
      {"no changes: no question, nothing written", 0, "", oldControl, false},
      {"answer N: nothing written", -1, "x<Esc>n", oldControl, false},
      {"Y then N: only the control file", -1, "Yn", newControl, false},
      {"Y then Y: both files", -1, "yY", newControl, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have saved, so both files go back to their starting state, and row 25 is
    // cleared so that an old message cannot pass for a new one.
    writeFile("BOOK.QVF", oldControl);
    std::filesystem::remove("BOOK.ETF");
    showMessage(program, "");
    program.document.documentChanged = c.changed;
    keys.add(c.keys);
    guardQuestion(program);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(readFile("BOOK.QVF"), c.control);
    EXPECT_EQ(std::filesystem::exists("BOOK.ETF"), c.etf);
    if (c.changed == 0) {
      EXPECT_EQ(message(), "");
    } else if (c.control == oldControl) {
      EXPECT_EQ(message(), guardText);
      EXPECT_EQ(program.document.documentChanged, -1);
    } else {
      EXPECT_EQ(program.document.documentChanged, 0);
    }
  }
}

TEST_F(SavingTest, TheImportsSaveSkipsTheQuestionOnceOnly) {
  // One save uses the flag up, which is why the second save below needs its n.
  program.skipEtfQuestion = -1;
  saveDocument(program);  // no key is read
  EXPECT_EQ(program.skipEtfQuestion, 0);
  EXPECT_EQ(readFile("BOOK.QVF"), newControl);
  EXPECT_EQ(message(), "");
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_TRUE(screen.cursorVisible());
  keys.add("n");
  saveDocument(program);
  EXPECT_EQ(message(), etfQuestion);
}

TEST_F(SavingTest, APendingLinkIsLeftOutOfTheFilesAndStaysPending) {
  Document& d = program.document;
  d.documentChanged = -1;
  program.view.cursorRow = 2;
  program.view.cursorColumn = 1;
  // The mark starts at column 1, and three steps to the right take it to column 4, the end of the
  // word.
  keys.add("<Right><Right><Right><Enter>");  // "More", waiting for its destination
  markCommand(program);
  ASSERT_EQ(d.linkCount, 2);
  keys.add("y");
  diskCommand(program);
  EXPECT_EQ(readFile("BOOK.QVF"), newControl);
  EXPECT_EQ(readFile("BOOK.ETF"), newEtf);
  EXPECT_EQ(d.linkCount, 2);
  EXPECT_EQ(program.view.markPending, 1);
  EXPECT_EQ(program.view.legendText, "Move cursor to destination line and press <M>.");
  // The save clears the flag although the pending link was not written. Finishing that link must
  // set it again, or the link could be lost without a question.
  EXPECT_EQ(d.documentChanged, 0);
  program.view.cursorRow = 3;
  markCommand(program);  // the second <M> finishes the pending link
  EXPECT_EQ(link(d, 2).linkTarget, 2);
  EXPECT_EQ(d.documentChanged, -1);
}

// A program on the same screen and keys whose files fail where a test says.
class FailingSaveTest : public SavingTest {
 protected:
  // This is a separate Program, so the open document, view and colours are carried over by hand.
  // The changed flag starts at -1 so that a failed save that cleared it would be noticed.
  FailingSaveTest() {
    failing.document = program.document;
    failing.view = program.view;
    failing.colorMonitor = program.colorMonitor;
    failing.trapInstalled = true;
    failing.document.documentChanged = -1;
  }
  // Runs from <D>isk until the program ends or the key script is used up.
  void runDisk() {
    try {
      runProgram(failing, Step::diskCommand);
    } catch (const ScriptExhausted&) {
    }
  }
  void expectOldFileKept() {
    EXPECT_EQ(readFile("BOOK.QVF"), oldControl);
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.QVF", "BOOK.TXT"}));
    EXPECT_EQ(failing.document.documentChanged, -1);
  }

  FaultyFiles faulty{diskFiles};
  Program failing{Platform{screen, keys, mouse, faulty, interpreter, video}};
};

TEST_F(FailingSaveTest, FullOrWriteProtectedDiskInTheMiddleKeepsTheOldFile) {
  struct Case {
    const char* what;
    FaultyFiles::Operation operation;
    int nth;
    int number;
    std::string deviceMessage;
  };
  using Op = FaultyFiles::Operation;
  const Case cases[] = {
      {"disk full on a write", Op::write, 3, 61, "Disk full. Replace and press space bar."},
      {"disk full when the file is closed", Op::close, 1, 61,
       "Disk full. Replace and press space bar."},
      {"write protected on a write", Op::write, 2, 70,
       "Disk write protected. Change disk and press space bar."},
  };
  // Files are not reset between the cases, since every run must end with the old one intact. The
  // fault is set again before each run because it is used up once it has struck.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The device message waits for the space bar; the old file is still there.
    faulty.failOn(c.operation, c.nth, c.number);
    // One bell belongs to the message; the ignored keys must add none.
    const int bells = screen.bells();
    keys.add("yn");  // every key but the space bar (and Esc) is ignored there
    runDisk();
    EXPECT_EQ(message(), c.deviceMessage);
    EXPECT_EQ(screen.bells(), bells + 1);
    expectOldFileKept();

    // After the space bar the trap carries the operation out again on the closed file.
    faulty.failOn(c.operation, c.nth, c.number);
    keys.add(" ");
    runDisk();
    EXPECT_EQ(centredRow(12), "Error # 52. Inform Tavelmoor.");
    EXPECT_EQ(message(), "Press space bar to continue.");
    expectOldFileKept();

    // The next space bar goes back to the page; the document is still marked as changed.
    faulty.failOn(c.operation, c.nth, c.number);
    // Each run starts the save afresh, so the first space answers the device message and the
    // second the error message.
    keys.add("  ");
    runDisk();
    EXPECT_EQ(trimmedRow(1), "See the index.");
    expectOldFileKept();
    screen.clearTextArea();
  }
}

TEST_F(FailingSaveTest, WriteProtectionRemovedBeforeTheSpaceBarLetsTheSaveGoOn) {
  // Only the first open fails, so the retry after the space bar succeeds and n then declines the
  // encoded text file. An open can be repeated by itself, unlike the writes above, whose file is
  // closed by then.
  faulty.failOn(FaultyFiles::Operation::openOutput, 1, 70);
  keys.add(" n");
  runDisk();
  EXPECT_EQ(readFile("BOOK.QVF"), newControl);
  EXPECT_EQ(failing.document.documentChanged, 0);
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.QVF", "BOOK.TXT"}));
}

TEST_F(FailingSaveTest, ReadOnlyDirectory) {
  {
    // The block ends this object's life before the checks below. GTEST_SKIP returns from the whole
    // test, so those checks are passed over as well.
    const ReadOnlyDirectory readOnly(dir.path());
    if (!readOnly.active()) GTEST_SKIP() << readOnly.why();
    // No key is queued, so the run stops where the device message first waits for one.
    runDisk();
  }
  EXPECT_EQ(message(), "Disk write protected. Change disk and press space bar.");
  expectOldFileKept();
}

}  // namespace
}  // namespace qv::test
