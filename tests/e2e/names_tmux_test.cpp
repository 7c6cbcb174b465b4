// Names as users of this platform give them, in tmux: a document opened by a path from another
// directory follows its document links there; two text files of one base keep control files of
// their own, and "./" in front of a name changes nothing; Esc at "Press space bar to continue."
// with a link just marked asks before the link is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/program.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

void pastTheColours(TmuxSession& tmux) {
  ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
}

// A.TXT's first line holds the document link word B.QVF at columns 5 to 9.
void writeTwoDocuments(const ScratchDirectory& dir, const std::string& where) {
  dir.write(where + "A.TXT", crlfLines({"See B.QVF for more.", "the second line of A"}));
  dir.write(where + "A.QVF", crlfLines({"A.TXT", "2", "1", "1", "5", "9", "0"}));
  dir.write(where + "B.TXT", crlfLines({"This is B."}));
  dir.write(where + "B.QVF", crlfLines({"B.TXT", "1", "0"}));
}

TEST(NamesInTmux, ADocumentOpenedByAPathFollowsItsLinksInItsOwnDirectory) {
  const ScratchDirectory dir;
  writeTwoDocuments(dir, "docs/");
  fs::create_directories(dir.path() / "elsewhere");
  for (const std::string& name : {(dir.path() / "docs/A").string(), std::string("../docs/A")}) {
    SCOPED_TRACE(name);
    TmuxSession tmux("cd " + (dir.path() / "elsewhere").string() + " && " +
                     builtProgram("quorvane") + " " + name + "; echo EXITED $?; exec sleep 600");
    pastTheColours(tmux);
    ASSERT_TRUE(tmux.waitUntilRow(1, "See B.QVF for more.", patience)) << tmux.capture();
    tmux.sendKeys({"Right", "Right", "Right", "Right", "j"});
    ASSERT_TRUE(tmux.waitUntilRow(1, "This is B.", patience)) << tmux.capture();
    tmux.sendKeys({"b"});
    ASSERT_TRUE(tmux.waitUntilRow(1, "See B.QVF for more.", patience)) << tmux.capture();
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// At the menu: choice 1, the name typed, the first word of row 1 marked as a link to row 2 and
// the control file saved without an encoded text file.
void markAndSave(TmuxSession& tmux, const std::string& typed, const std::string& firstRow) {
  ASSERT_TRUE(tmux.waitForText("File type?", patience)) << tmux.capture();
  tmux.sendKeys({"1"});
  ASSERT_TRUE(tmux.waitForText("File name?", patience)) << tmux.capture();
  tmux.sendKeys({typed, "Enter"});
  ASSERT_TRUE(tmux.waitUntilRow(1, firstRow, patience)) << tmux.capture();
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  tmux.sendKeys({"m"});
  ASSERT_TRUE(tmux.waitForText("Use cursor key to mark, then press ENTER.", patience));
  tmux.sendKeys({"Right", "Right", "Right", "Right", "Enter"});
  ASSERT_TRUE(tmux.waitForText("Move cursor to destination line and press <M>.", patience));
  tmux.sendKeys({"Down", "m"});
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  tmux.sendKeys({"d"});
  ASSERT_TRUE(tmux.waitForText("Control file saved. Save encoded text file also (Y/N)?", patience))
      << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
}

// notes.txt and notes.v2.txt share the base "notes" only up to the first "."; each is saved
// under its own base (up to the last "."), the second save leaving the first control file as it
// was. "./notes.txt", given on the command line (not a control file: the menu) or typed, is
// notes.txt and is saved as notes.QVF, never as the hidden ".QVF"; "./notes" on the command
// line opens notes.QVF.
TEST(NamesInTmux, TextFilesOfOneBaseKeepTheirOwnControlFilesWhateverTheirPath) {
  const ScratchDirectory dir;
  dir.write("notes.txt", crlfLines({"first notes", "its second line"}));
  dir.write("notes.v2.txt", crlfLines({"second notes", "the second line of v2"}));
  const std::string notesLinks = crlfLines({"./notes.txt", "2", "1", "1", "1", "5", "1"});
  {
    TmuxSession tmux("cd " + dir.path().string() + " && " + builtProgram("quorvane") +
                     " ./notes.txt; echo EXITED $?; exec sleep 600");
    pastTheColours(tmux);
    ASSERT_NO_FATAL_FAILURE(markAndSave(tmux, "./notes.txt", "first notes"));
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"notes.QVF", "notes.txt", "notes.v2.txt"}));
    EXPECT_EQ(readWhole(dir.path() / "notes.QVF"), notesLinks);

    tmux.sendKeys({"l"});
    ASSERT_NO_FATAL_FAILURE(markAndSave(tmux, "notes.v2.txt", "second notes"));
    EXPECT_EQ(readWhole(dir.path() / "notes.QVF"), notesLinks);
    EXPECT_EQ(readWhole(dir.path() / "notes.v2.QVF"),
              crlfLines({"notes.v2.txt", "2", "1", "1", "1", "5", "1"}));

    // Choice 2 lists both documents and opens the one named.
    tmux.sendKeys({"l"});
    ASSERT_TRUE(tmux.waitForText("File type?", patience)) << tmux.capture();
    tmux.sendKeys({"2"});
    ASSERT_TRUE(tmux.waitForText("Quorvane files found on disk are:", patience)) << tmux.capture();
    ASSERT_TRUE(tmux.waitForText("File name?", patience)) << tmux.capture();
    EXPECT_NE(tmux.capture().find("\nnotes         notes.v2\n"), std::string::npos)
        << tmux.capture();
    tmux.sendKeys({"notes", "Enter"});
    ASSERT_TRUE(tmux.waitUntilRow(1, "first notes", patience)) << tmux.capture();
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  }
  {
    TmuxSession tmux("cd " + dir.path().string() + " && " + builtProgram("quorvane") +
                     " ./notes; echo EXITED $?; exec sleep 600");
    pastTheColours(tmux);
    ASSERT_TRUE(tmux.waitUntilRow(1, "first notes", patience)) << tmux.capture();
    tmux.sendKeys({"j"});  // the link at the cursor leads to the second line
    ASSERT_TRUE(tmux.waitUntilRow(1, "its second line", patience)) << tmux.capture();
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  }
  EXPECT_EQ(filesIn(dir.path()),
            (std::vector<std::string>{"notes.QVF", "notes.txt", "notes.v2.QVF", "notes.v2.txt"}));
  EXPECT_EQ(readWhole(dir.path() / "notes.QVF"), notesLinks);
}

TEST(NamesInTmux, EscAtAMessageAsksBeforeAMarkedLinkIsLost) {
  const ScratchDirectory dir;
  writeTwoDocuments(dir, "");
  TmuxSession tmux("cd " + dir.path().string() + " && " + builtProgram("quorvane") +
                   " A; echo EXITED $?; exec sleep 600");
  pastTheColours(tmux);
  ASSERT_TRUE(tmux.waitUntilRow(1, "See B.QVF for more.", patience)) << tmux.capture();
  // "See" becomes a link to the second line.
  tmux.sendKeys({"m"});
  ASSERT_TRUE(tmux.waitForText("Use cursor key to mark, then press ENTER.", patience));
  tmux.sendKeys({"Right", "Right", "Enter"});
  ASSERT_TRUE(tmux.waitForText("Move cursor to destination line and press <M>.", patience));
  tmux.sendKeys({"Down", "m"});
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  tmux.sendKeys({"s"});
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.row(25).find("PgUp") == std::string::npos; },
                             patience))
      << tmux.capture();  // the search asks for its text on an empty row 25
  tmux.sendKeys({"nowhere", "Enter"});
  ASSERT_TRUE(tmux.waitForText("String not found. Press space bar to continue.", patience))
      << tmux.capture();
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Save modified file (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText("Save encoded text file also (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitForText("EXITED", patience)) << tmux.capture();
  EXPECT_EQ(readWhole(dir.path() / "A.QVF"),
            crlfLines({"A.TXT", "2", "2", "1", "5", "9", "0", "1", "1", "3", "1"}));
}

// Two files whose names differ only in case: the one typed is repaired, in its place, and
// its backup holds its old bytes; the other is not touched.
TEST(NamesInTmux, TheRepairRewritesTheFileTypedAndNotItsCaseTwin) {
  const ScratchDirectory dir;
  const std::string chosen = "one\ttwo\n";
  const std::string twin = "the other file\r\n";
  dir.write("dup.txt", chosen);
  dir.write("DUP.TXT", twin);
  TmuxSession tmux("cd " + dir.path().string() + " && " + builtProgram("quorvane") +
                   "; echo EXITED $?; exec sleep 600");
  pastTheColours(tmux);
  ASSERT_TRUE(tmux.waitForText("File type?", patience)) << tmux.capture();
  tmux.sendKeys({"1"});
  ASSERT_TRUE(tmux.waitForText("File name?", patience)) << tmux.capture();
  tmux.sendKeys({"dup.txt", "Enter"});
  ASSERT_TRUE(tmux.waitForText("The file DUP.TXT needs to be modified", patience))
      << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText("(default=3)?", patience)) << tmux.capture();
  tmux.sendKeys({"Enter", "Enter", "Enter"});
  ASSERT_TRUE(tmux.waitUntilRow(1, "one   two", patience)) << tmux.capture();
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  EXPECT_EQ(readWhole(dir.path() / "DUP.TXT"), twin);
  EXPECT_EQ(readWhole(dir.path() / "dup.txt"), "one   two\r\n");
  EXPECT_EQ(readWhole(dir.path() / "dup.BAK"), chosen);
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"DUP.TXT", "dup.BAK", "dup.txt"}));
}

// The import of an encoded file, with twins of the text file and of its backup beside it: the
// text file and the control file are new, and every other file is as it was.
TEST(NamesInTmux, AnImportLeavesTheCaseTwinsOfItsFilesAlone) {
  const ScratchDirectory dir;
  const std::vector<std::pair<std::string, std::string>> untouched = {
      {"book.txt", "the other text\r\n"},
      {"book.bfx", "not a backup\r\n"},
      {"Book.BFX", "nor this\r\n"},
      {"book.qvf", crlfLines({"book.txt", "1", "0"})},
      {"BOOK.v2.TXT", "a text of another base\r\n"}};
  for (const auto& [name, bytes] : untouched)
    dir.write(name, bytes);
  dir.write("BOOK.TXT", crlfLines({"old text"}));
  dir.write("BOOK.QVF", crlfLines({"BOOK.TXT", "1", "0"}));
  const std::string etf =
      crlfLines({"New \x01\x84\x83words\x7f here", "and more", "\x02\x84\x83Words"});
  dir.write("BOOK.ETF", etf);
  TmuxSession tmux("cd " + dir.path().string() + " && " + builtProgram("quorvane") +
                   "; echo EXITED $?; exec sleep 600");
  pastTheColours(tmux);
  ASSERT_TRUE(tmux.waitForText("File type?", patience)) << tmux.capture();
  tmux.sendKeys({"3"});
  ASSERT_TRUE(tmux.waitUntilRow(1, "New words here", patience)) << tmux.capture();
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  for (const auto& [name, bytes] : untouched)
    EXPECT_EQ(readWhole(dir.path() / name), bytes) << name;
  EXPECT_EQ(readWhole(dir.path() / "BOOK.TXT"), crlfLines({"New words here", "and more", "Words"}));
  EXPECT_EQ(readWhole(dir.path() / "BOOK.QVF"),
            crlfLines({"BOOK.TXT", "3", "1", "1", "5", "9", "2"}));
  EXPECT_EQ(readWhole(dir.path() / "BOOK.ETF"), etf);
  EXPECT_EQ(filesIn(dir.path()).size(), untouched.size() + 3);
}

}  // namespace
}  // namespace qv::e2e
