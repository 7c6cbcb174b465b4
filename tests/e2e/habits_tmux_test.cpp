// The real program in tmux under a job-control shell, on a document of its own, as someone
// who lives in a terminal tries it: Space, "/" and "n" as in less, the wheel in the SGR and X10
// encodings, F1, a Left split by a slow link with ESCDELAY=300, keys pressed while the terminal
// is too small, a program link to a program that is not there, Ctrl+Z and fg (which sends
// SIGCONT), and the exit statuses of Quit and of an abort.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shell/program.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

// DOC.TXT of 100 lines: line 1 "NOSUCH.EXE ..." a program link to a program that is not
// there, "findme" on lines 50 and 80; LOST.QVF names a text file that is missing.
class HabitsDocument {
 public:
  HabitsDocument() {
    path_ = fs::temp_directory_path() / ("quorvane-habits-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
    std::ofstream text(path_ / "DOC.TXT", std::ios::binary);
    for (int n = 1; n <= 100; ++n) {
      if (n == 1)
        text << "NOSUCH.EXE is a program that is not there";
      else if (n == 50 || n == 80)
        text << "findme on line " << n;
      else
        text << "line " << n;
      text << "\r\n";
    }
    std::ofstream(path_ / "DOC.QVF", std::ios::binary)
        << "DOC.TXT\r\n100\r\n1\r\n1\r\n1\r\n10\r\n0\r\n";
    std::ofstream(path_ / "LOST.QVF", std::ios::binary) << "GONE.TXT\r\n2\r\n0\r\n";
  }
  ~HabitsDocument() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string x10Wheel(int code, int column, int row) {
  return std::string("\033[M") + static_cast<char>(32 + code) + static_cast<char>(32 + column) +
         static_cast<char>(32 + row);
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HabitsInTmux : public ::testing::Test {
 protected:
  HabitsInTmux()
      : tmux("cd " + doc.path().string() + " && exec env -u ENV PS1='$ ' ESCDELAY=300 dash -i") {}

  bool rowOneShows(const std::string& text) { return tmux.waitUntilRow(1, text, patience); }
  bool pageBack() { return tmux.waitUntilRow(25, commandBar, patience); }
  std::string cursor() { return tmux.display("#{cursor_x} #{cursor_y}"); }
  // The program's process: the shell's only child.
  std::string programPid() {
    const std::string shell = tmux.display("#{pane_pid}");
    std::string children = fileText("/proc/" + shell + "/task/" + shell + "/children");
    children.erase(children.find_last_not_of(" \n") + 1);
    return children;
  }
  char programState() {
    const std::string stat = fileText("/proc/" + programPid() + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
  }
  std::string ttyModes() {
    const std::string tty = tmux.display("#{pane_tty}");
    FILE* stty = ::popen(("stty -a -F " + tty).c_str(), "r");
    std::string out;
    char buffer[512];
    while (stty && std::fgets(buffer, sizeof buffer, stty))
      out += buffer;
    if (stty) ::pclose(stty);
    for (char& c : out)
      if (c == '\n') c = ' ';
    return " " + out;
  }

  HabitsDocument doc;
  TmuxSession tmux;
};

TEST_F(HabitsInTmux, EveryHabitAndFaultOnARealTerminal) {
  ASSERT_TRUE(tmux.waitForText("$", patience)) << tmux.capture();
  tmux.sendKeys({builtProgram("quorvane") + " DOC", "Enter"});
  ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(pageBack()) << tmux.capture();

  // Space pages down as PgDn does.
  tmux.sendKeys({"Space"});
  ASSERT_TRUE(rowOneShows("line 24")) << tmux.capture();

  // The wheel: three lines a notch, down in the SGR encoding, up in X10.
  tmux.sendBytes("\033[<65;10;10M");
  ASSERT_TRUE(rowOneShows("line 27")) << tmux.capture();
  tmux.sendBytes(x10Wheel(64, 10, 10) + x10Wheel(64, 10, 10));
  ASSERT_TRUE(rowOneShows("line 21")) << tmux.capture();

  // "/" asks as S does; "n" searches again without asking.
  tmux.sendKeys({"/"});
  ASSERT_TRUE(tmux.waitForText("Word or phrase to search for?", patience)) << tmux.capture();
  tmux.sendKeys({"findme", "Enter"});
  ASSERT_TRUE(rowOneShows("findme on line 50")) << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(rowOneShows("findme on line 80")) << tmux.capture();
  EXPECT_EQ(tmux.row(25), commandBar);

  // F1 shows the keys; any key gives the page back as it was.
  const std::string page = tmux.capture();
  tmux.sendKeys({"F1"});
  ASSERT_TRUE(tmux.waitForText("Quorvane Generator: keys and mouse", patience)) << tmux.capture();
  tmux.sendKeys({"x"});
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.capture() == page; }, patience)) << tmux.capture();

  // A Left in application mode that a slow link split, inside ESCDELAY=300: still Left (the
  // cursor goes from column 1 to column 80), not Esc and a D that would save.
  tmux.sendKeys({"Home"});
  ASSERT_TRUE(rowOneShows("NOSUCH.EXE")) << tmux.capture();
  tmux.sendBytes("\033");
  std::this_thread::sleep_for(150ms);  // splits the sequence; not a wait for something to happen
  tmux.sendBytes("OD");
  ASSERT_TRUE(tmux.waitUntil([&] { return cursor() == "79 0"; }, patience)) << cursor();
  EXPECT_EQ(tmux.row(25), commandBar);

  // Below 80 x 25 the page is hidden, and keys pressed meanwhile do nothing.
  tmux.resize(70, 20);
  ASSERT_TRUE(tmux.waitForText("needs a terminal of at least 80 x 25", patience)) << tmux.capture();
  tmux.sendKeys({"NPage", "End", "Left"});
  tmux.resize(80, 25);
  ASSERT_TRUE(pageBack()) << tmux.capture();
  tmux.sendKeys({"Down"});  // the sentinel
  ASSERT_TRUE(tmux.waitUntil([&] { return cursor() == "79 1"; }, patience)) << cursor();
  EXPECT_EQ(tmux.row(1), "NOSUCH.EXE is a program that is not there");

  // A program link to a program that is not there says so by name.
  tmux.sendKeys({"Up", "Right"});
  ASSERT_TRUE(tmux.waitUntil([&] { return cursor() == "0 0"; }, patience)) << cursor();
  tmux.sendKeys({"j"});
  ASSERT_TRUE(
      tmux.waitForText("Program NOSUCH.EXE not found. Press space bar to continue.", patience))
      << tmux.capture();
  EXPECT_EQ(tmux.capture().find("necessary hardware"), std::string::npos);
  tmux.sendKeys({"Space"});
  ASSERT_TRUE(pageBack()) << tmux.capture();

  // Ctrl+Z: the program stops and the terminal is as the shell left it; fg continues it.
  tmux.sendKeys({"C-z"});
  ASSERT_TRUE(tmux.waitForText("Stopped", patience)) << tmux.capture();
  ASSERT_TRUE(tmux.waitUntil([&] { return programState() == 'T'; }, patience)) << programState();
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.display("#{mouse_any_flag}"), "0");
  EXPECT_EQ(tmux.display("#{keypad_cursor_flag}"), "0");
  const std::string modes = ttyModes();
  for (const char* mode : {" icanon", " echo ", " isig", " ixon", " icrnl"})
    EXPECT_NE(modes.find(mode), std::string::npos) << mode << " in" << modes;
  tmux.sendKeys({"fg", "Enter"});
  ASSERT_TRUE(pageBack()) << tmux.capture();
  EXPECT_NE(programState(), 'T');
  EXPECT_EQ(tmux.display("#{alternate_on}"), "1");
  EXPECT_EQ(tmux.display("#{mouse_any_flag}"), "1");
  EXPECT_EQ(tmux.display("#{keypad_cursor_flag}"), "1");
  tmux.sendKeys({"Space"});  // keys work again
  ASSERT_TRUE(rowOneShows("line 24")) << tmux.capture();

  // Quit ends with 0, an abort with 1.
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForFormat("#{alternate_on}", "0", patience)) << tmux.capture();
  tmux.sendKeys({"echo EXITED $?", "Enter"});
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  tmux.sendKeys({builtProgram("quorvane") + " LOST; echo ABORTED $?", "Enter"});
  ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText("ABORTED 1", patience)) << tmux.capture();
  EXPECT_NE(tmux.capture().find("is missing. Program aborting."), std::string::npos);
  EXPECT_EQ(tmux.capture().find("color monitor"), std::string::npos) << tmux.capture();
}

}  // namespace
}  // namespace qv::e2e
