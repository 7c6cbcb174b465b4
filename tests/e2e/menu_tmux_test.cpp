// The real program started without a name, in tmux: the file-type menu, its listings and
// prompts, a first hypertext made from a plain text file, and <L>oad's guard question.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/program.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

// A fresh directory with the given files, removed afterwards.
class Directory {
 public:
  // The process id keeps simultaneous runs apart and `name` separates the tests within one run.
  // Whatever an earlier process with the same id left behind is removed first, so that listings
  // show only the files a test writes.
  explicit Directory(const std::string& name) {
    path_ = fs::temp_directory_path() / ("quorvane-menu-" + std::to_string(::getpid()) + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Directory() {
    // With the error_code overload a failed removal does not throw; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  void write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps each \r\n as written. The temporary stream closes at the end of the
    // statement, so the bytes are in the file before a program is started on it.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a missing control file shows up as a
  // failed comparison.
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The program in this directory, with `arguments`; the pane stays after it ends.
  std::string run(const std::string& arguments = "") const {
    // The shell replaces $? with the program's exit status, which is how the tests see "EXITED 0".
    // The sleep then keeps the pane open so that this line can still be captured.
    return "cd " + path_.string() + " && " + builtProgram("quorvane") + " " + arguments +
           "; echo EXITED $?; exec sleep 600";
  }

 private:
  fs::path path_;
};

// A control file of a few lines without links, and its text file.
void writeDocument(const Directory& dir, const std::string& base, const std::string& title) {
  dir.write(base + ".TXT", title + "\r\nsecond line\r\n");
  // The control file holds the text file's name, its number of lines and its number of links, here
  // 2 and 0.
  dir.write(base + ".QVF", base + ".TXT\r\n2\r\n0\r\n");
}

// Answers the two colour questions: monochrome, and content with the colours.
void startUp(TmuxSession& tmux) {
  // Each key is sent only after its question is on the screen. A failed ASSERT returns from this
  // helper alone, and the calling test goes on to its next wait.
  ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
}

void waitForMenu(TmuxSession& tmux) {
  // The prompt on row 15 is the sign that the menu is up; the checks after it read the screen
  // without waiting.
  ASSERT_TRUE(tmux.waitUntilRow(15, "File type?", patience)) << tmux.capture();
  EXPECT_EQ(tmux.row(8), std::string(27, ' ') + "Select file type to load:");
  // tmux counts from 0 while row() counts from 1, so y 14 is the prompt's row 15 and x 40 is the
  // 41st column.
  EXPECT_EQ(tmux.display("#{cursor_x} #{cursor_y}"), "40 14");
}

TEST(MenuInTmux, ControlFilesAreListedWithoutExtensionsAndTheTypedOneOpens) {
  const Directory dir("-control");
  writeDocument(dir, "ALPHA", "The alpha document");
  writeDocument(dir, "BETA", "The beta document");
  writeDocument(dir, "gamma", "The gamma document");
  dir.write("notes.txt", "not a control file\r\n");
  TmuxSession tmux(dir.run());
  startUp(tmux);
  waitForMenu(tmux);
  // The x and Enter must leave the menu in place, since the 2 after them has to bring up the
  // listing.
  tmux.sendKeys({"x", "Enter", "2"});  // Esc then 2 at once would be Alt+2
  ASSERT_TRUE(tmux.waitUntilRow(2, "Quorvane files found on disk are:", patience))
      << tmux.capture();
  // Names stand in columns 14 wide: ALPHA and 9 spaces, BETA and 10. notes.txt is absent because
  // it is no control file.
  EXPECT_EQ(tmux.row(4), "ALPHA         BETA          gamma");
  ASSERT_TRUE(tmux.waitUntilRow(6, "File name?", patience)) << tmux.capture();
  // Typed in lower case, the name must still open BETA.QVF.
  tmux.sendKeys({"beta", "Enter"});
  ASSERT_TRUE(tmux.waitUntilRow(1, "The beta document", patience)) << tmux.capture();
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
}

// An author's first hypertext: a plain text file opened from the listing, one link marked and
// saved, and the link followed after a start with the control file's name.
TEST(MenuInTmux, ANewTextFileBecomesAHypertextThatOpensByName) {
  const Directory dir("-new");
  std::string text = "Story: see the ending below\r\n";
  for (int n = 2; n <= 40; ++n)
    text += "line " + std::to_string(n) + "\r\n";
  text += "The ending is here.\r\n";
  dir.write("story.txt", text);
  dir.write("other.txt", "x\r\n");
  dir.write("tool.exe", "");
  {
    TmuxSession tmux(dir.run());
    startUp(tmux);
    waitForMenu(tmux);
    tmux.sendKeys({"1"});
    ASSERT_TRUE(tmux.waitUntilRow(1, "Files on disk are:", patience)) << tmux.capture();
    // tool.exe lies in the directory too but must not be offered as a text file.
    EXPECT_EQ(tmux.row(3), "other.txt     story.txt");
    ASSERT_TRUE(tmux.waitUntilRow(4, "File name?", patience)) << tmux.capture();
    tmux.sendKeys({"story.txt", "Enter"});
    ASSERT_TRUE(tmux.waitUntilRow(1, "Story: see the ending below", patience)) << tmux.capture();
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();

    // Mark "ending" on line 1, with line 41 as its destination.
    tmux.sendKeys(std::vector<std::string>(15, "Right"));
    // Fifteen steps from column 1 lead to column 16, the first letter of "ending". Five more reach
    // column 21, its last letter, and the mark includes both ends.
    tmux.sendKeys({"m"});
    ASSERT_TRUE(tmux.waitForText("Use cursor key to mark, then press ENTER.", patience));
    tmux.sendKeys(std::vector<std::string>(5, "Right"));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("Move cursor to destination line and press <M>.", patience));
    tmux.sendKeys({"End"});
    ASSERT_TRUE(tmux.waitUntilRow(24, "The ending is here.", patience)) << tmux.capture();
    tmux.sendKeys(std::vector<std::string>(23, "Down"));
    tmux.sendKeys({"m"});
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
    tmux.sendKeys({"d"});
    ASSERT_TRUE(
        tmux.waitForText("Control file saved. Save encoded text file also (Y/N)?", patience))
        << tmux.capture();
    tmux.sendKeys({"n"});
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  }
  EXPECT_EQ(dir.read("story.QVF"), "story.txt\r\n41\r\n1\r\n1\r\n16\r\n21\r\n40\r\n");
  {
    TmuxSession tmux(dir.run("story"));
    startUp(tmux);
    ASSERT_TRUE(tmux.waitUntilRow(1, "Story: see the ending below", patience)) << tmux.capture();
    // Sixteen steps put the cursor on column 17, the second letter of the link, so the jump must
    // work from inside the word and not only from its start.
    tmux.sendKeys(std::vector<std::string>(16, "Right"));
    tmux.sendKeys({"j"});
    ASSERT_TRUE(tmux.waitUntilRow(1, "The ending is here.", patience)) << tmux.capture();
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  }
}

TEST(MenuInTmux, LoadWithAnUnsavedChangeAsksTheGuardQuestionFirst) {
  const Directory dir("-load");
  dir.write("BOOK.TXT", "A book about words\r\nsecond line\r\n");
  dir.write("BOOK.QVF", "BOOK.TXT\r\n2\r\n0\r\n");
  TmuxSession tmux(dir.run("BOOK"));
  startUp(tmux);
  ASSERT_TRUE(tmux.waitUntilRow(1, "A book about words", patience)) << tmux.capture();
  // "words" covers columns 14 to 18: thirteen steps reach its first letter, and the four below
  // reach its last.
  tmux.sendKeys(std::vector<std::string>(13, "Right"));
  tmux.sendKeys({"m"});
  ASSERT_TRUE(tmux.waitForText("Use cursor key to mark, then press ENTER.", patience));
  tmux.sendKeys({"Right", "Right", "Right", "Right", "Enter"});
  ASSERT_TRUE(tmux.waitForText("Move cursor to destination line and press <M>.", patience));
  tmux.sendKeys({"Down", "m"});
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  tmux.sendKeys({"l"});
  ASSERT_TRUE(tmux.waitForText("File has been changed since last save. Save modified file (Y/N)?",
                               patience))
      << tmux.capture();
  EXPECT_EQ(tmux.row(1), "A book about words");  // the page stays until the answer
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText("Control file saved. Save encoded text file also (Y/N)?", patience))
      << tmux.capture();
  tmux.sendKeys({"n"});
  // Only after both questions are answered does the menu appear, with the same layout and cursor
  // position as at a start without a name.
  waitForMenu(tmux);
  EXPECT_EQ(dir.read("BOOK.QVF"), "BOOK.TXT\r\n2\r\n1\r\n1\r\n14\r\n18\r\n1\r\n");
  // Choice 4 ends the program from the menu, with status 0.
  tmux.sendKeys({"4"});
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
}

}  // namespace
}  // namespace qv::e2e
