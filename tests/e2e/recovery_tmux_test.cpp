// The real program in tmux when the disk refuses: a read-only directory gives the save up at
// Esc and the links can still be left or saved at Quit; an import on a small file system that
// fills up keeps the old text and control files.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// A memory file system of a few pages mounted on a fresh directory, for as long as the object
// lives; `mounted()` is false where mounting is not allowed.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& size) {
    path_ = fs::temp_directory_path() / ("quorvane-small-" + std::to_string(::getpid()));
    fs::create_directories(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

TEST(RecoveryInTmux, AnImportOnAFileSystemThatFillsUpKeepsTheOldFiles) {
  SmallFileSystem disk("80k");  // 20 pages
  if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
  const std::string oldText = "old text\r\nof the book\r\n";
  std::string etf = "new \x01\x84\x83text\x7f\r\n\x02\x84\x83target\r\n";
  while (etf.size() < 60000)  // the rebuilt text needs 15 pages, 3 are left
    etf += "a line of the new book that the small file system has no room for\r\n";
  std::ofstream(disk.path() / "BOOK.QVF", std::ios::binary) << bookControl;
  std::ofstream(disk.path() / "BOOK.TXT", std::ios::binary) << oldText;
  std::ofstream(disk.path() / "BOOK.ETF", std::ios::binary) << etf;

  TmuxSession tmux("cd " + disk.path().string() + " && " + builtProgram("quorvane") +
                   "; echo EXITED $?; exec sleep 600");
  ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText("File type?", patience)) << tmux.capture();
  tmux.sendKeys({"3"});  // the one encoded text file there is, BOOK.ETF
  ASSERT_TRUE(tmux.waitForText("Disk full. Replace and press space bar.", patience))
      << tmux.capture();
  tmux.sendKeys({"Space"});  // the closing of the text file is tried again, on a closed file
  ASSERT_TRUE(tmux.waitForText("Error # 52. Inform Tavelmoor.", patience)) << tmux.capture();
  tmux.sendKeys({"Space"});
  ASSERT_TRUE(
      tmux.waitForText("BOOK.ETF was not imported; BOOK.TXT and BOOK.QVF are unchanged.", patience))
      << tmux.capture();
  EXPECT_EQ(contents(disk.path() / "BOOK.TXT"), oldText);
  EXPECT_EQ(contents(disk.path() / "BOOK.QVF"), bookControl);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(disk.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"BOOK.ETF", "BOOK.QVF", "BOOK.TXT"}));

  tmux.sendKeys({"q"});  // nothing was changed: no question
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
}

}  // namespace
}  // namespace qv::e2e
