// Names as users of this platform give them, in tmux: a document opened by a path from another
// directory follows its document links there; Esc at "Press space bar to continue." with a link
// just marked asks before the link is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace qv::e2e
