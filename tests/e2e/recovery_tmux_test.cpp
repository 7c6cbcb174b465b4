// The real program in tmux when the disk refuses: a read-only directory gives the save up at
// Esc and the links can still be left or saved at Quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/program.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/vterm_harness.h"
#include "tests/support/read_only_directory.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

const std::string bookText = "See the index.\r\nMore text\r\nIndex\r\n";
const std::string bookControl = "BOOK.TXT\r\n3\r\n0\r\n";

std::string contents(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A directory of its own with the book's text and control file.
class BookDirectory {
 public:
  BookDirectory() {
    path_ = fs::temp_directory_path() / ("quorvane-recovery-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
    std::ofstream(path_ / "BOOK.TXT", std::ios::binary) << bookText;
    std::ofstream(path_ / "BOOK.QVF", std::ios::binary) << bookControl;
  }
  ~BookDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(RecoveryInTmux, EscGivesUpASaveIntoAReadOnlyDirectoryAndQuitStillAsks) {
  BookDirectory book;
  test::ReadOnlyDirectory readOnly(book.path());
  if (!readOnly.active()) GTEST_SKIP() << "the directory cannot be made read-only here";
  TmuxSession tmux("cd " + book.path().string() + " && " + builtProgram("quorvane") +
                   " book; echo EXITED $?; exec sleep 600");
  ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();

  // A link on "See" to line 3, which makes the document changed.
  tmux.sendKeys({"m"});
  ASSERT_TRUE(tmux.waitForText("Use cursor key to mark, then press ENTER.", patience))
      << tmux.capture();
  tmux.sendKeys({"Right", "Right", "Enter"});
  ASSERT_TRUE(tmux.waitForText("Move cursor to destination line and press <M>.", patience))
      << tmux.capture();
  tmux.sendKeys({"Down", "Down", "m"});
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();

  // The save meets the read-only directory; Esc gives it up and the page comes back.
  tmux.sendKeys({"d"});
  ASSERT_TRUE(tmux.waitForText("Disk write protected. Change disk and press space bar.", patience))
      << tmux.capture();
  tmux.sendKeys({"x", "Escape"});
  ASSERT_TRUE(tmux.waitForText("BOOK.QVF could not be written.", patience)) << tmux.capture();
  EXPECT_EQ(tmux.row(1), "See the index.");

  // Quit asks about the unsaved link; N leaves without saving and gives the terminal back.
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForText("File has been changed since last save. Save modified file (Y/N)?",
                               patience))
      << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.display("#{cursor_flag}"), "1");
  EXPECT_EQ(contents(book.path() / "BOOK.QVF"), bookControl);
  EXPECT_EQ(contents(book.path() / "BOOK.TXT"), bookText);
}

}  // namespace
}  // namespace qv::e2e
