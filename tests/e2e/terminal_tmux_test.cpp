// The demonstration program and the real binary in tmux: keys as tmux sends them, the page
// as tmux shows it, mouse reports, and the terminal given back.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "shell/program.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own tmux session and a
// key count of zero. SetUp waits for both the mouse line and the command bar, so no key is sent to
// a half-drawn page. keysSent must stay in step with the number the demo prints in its echo: a key
// sent past keyAfter leaves it behind, and a later keyAfter would wait for the wrong echo.
class TmuxDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmux.waitForText("MOUSE PRESENT", patience)) << tmux.capture();
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  }

  /// The demo's echo ("c,s") of the next key.
  std::string keyAfter(const std::vector<std::string>& keys) {
    tmux.sendKeys(keys);
    // The number tells this echo from the one before even when both keys have the same code. The
    // first call waits for "KEY 1: ", and a row "KEY 1: 0,72" yields "0,72". The count grows by
    // one per call, so the list should hold a single key.
    const std::string prefix = "KEY " + std::to_string(++keysSent) + ": ";
    if (!tmux.waitForText(prefix, patience)) return "no key";
    const std::string row = tmux.row(23);
    return row.substr(row.find(prefix) + prefix.size());
  }

  // A dead pane always reads as a hidden cursor, so the shell that started the demo stays
  // and tells when it has ended.
  void expectRestored(const std::string& status) {
    // The shell prints this only once the demo has ended, so the flags read below are those it
    // left behind.
    ASSERT_TRUE(tmux.waitForText("EXITED " + status, patience)) << tmux.capture();
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.display("#{cursor_flag}"), "1");
    EXPECT_EQ(tmux.display("#{mouse_any_flag}"), "0");
    EXPECT_EQ(tmux.display("#{keypad_flag}"), "0");
  }

  /// The demo's process: the child of the pane's shell.
  int demoPid() {
    const std::string pane = tmux.display("#{pane_pid}");
    // Linux lists the child process ids here. If the file cannot be read or is empty, pid stays 0.
    std::ifstream children("/proc/" + pane + "/task/" + pane + "/children");
    int pid = 0;
    children >> pid;
    return pid;
  }

  // The shell finally turns into sleep, which keeps the pane alive while its flags are read.
  TmuxSession tmux{builtProgram("present_demo") + "; echo EXITED $?; exec sleep 600"};
  int keysSent = 0;
};

TEST_F(TmuxDemo, PageShowsTextLinkWordBoxAndCommandBar) {
  EXPECT_EQ(tmux.row(1), "╔══════════════════════════════╗");
  EXPECT_EQ(tmux.row(3), "╚══════════════════════════════╝");
  EXPECT_EQ(tmux.row(25), commandBar);
  const std::string coloured = tmux.capture(true);
  EXPECT_TRUE(coloured.starts_with("\033[97m\033[40m╔═")) << coloured;
  // The line feeds at both ends make this match the whole row, so the colours must change exactly
  // at the link and back after it.
  EXPECT_NE(coloured.find("\nA page of text in bright white on black, with a "
                          "\033[30m\033[47mLINKWORD\033[97m\033[40m in it.\n"),
            std::string::npos)
      << coloured;
  // tmux counts the cursor from 0, so "0 0" is row 1, column 1.
  EXPECT_EQ(tmux.display("#{alternate_on} #{cursor_flag} #{cursor_x} #{cursor_y}"), "1 1 0 0");
  EXPECT_EQ(tmux.display("#{mouse_any_flag}"), "1");
}

TEST_F(TmuxDemo, EveryCommandKeyArrivesAsItsPcCode) {
  struct Case {
    const char* key;
    const char* code;
  };
  // Keys with a character give it first and then 0; the others give 0 and then a scan code. C-c
  // must arrive as "3,0", a key like the rest, and not end the demo.
  const Case cases[] = {
      {"Up", "0,72"},       {"Down", "0,80"},     {"Right", "0,77"},   {"Left", "0,75"},
      {"PPage", "0,73"},    {"NPage", "0,81"},    {"Home", "0,71"},    {"End", "0,79"},
      {"C-PPage", "0,132"}, {"C-NPage", "0,118"}, {"C-Home", "0,119"}, {"C-End", "0,117"},
      {"IC", "0,82"},       {"DC", "0,83"},       {"Enter", "13,0"},   {"BSpace", "8,0"},
      {"Escape", "27,0"},   {"M-l", "0,38"},      {"M-d", "0,32"},     {"M-m", "0,50"},
      {"M-j", "0,36"},      {"M-b", "0,48"},      {"M-u", "0,22"},     {"M-Q", "0,16"},
      {"M-s", "0,31"},      {"C-l", "12,0"},      {"C-d", "4,0"},      {"C-j", "10,0"},
      {"C-b", "2,0"},       {"C-u", "21,0"},      {"C-q", "17,0"},     {"C-s", "19,0"},
      {"C-c", "3,0"},       {"L", "76,0"},        {"s", "115,0"},      {"Space", "32,0"},
      {"F1", "0,59"},       {"F5", "0,63"},       {"F10", "0,68"},     {"F12", "0,134"},
      {"S-F2", "0,85"},     {"C-Up", "0,141"},    {"M-Left", "0,155"}, {"C-DC", "0,147"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyAfter({c.key}), c.code) << c.key;
}

TEST_F(TmuxDemo, MouseReportsReachTheDriver) {
  // The pane's TERM is tmux-256color, for which curses reads the X10 encoding:
  // ESC [ M, then 32 + button (3 for a release), 32 + column, 32 + row.
  auto report = [](int button, int column, int row) {
    // Button 2 at column 80, row 25 becomes the bytes 34, 112 and 57 after ESC [ M.
    return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(32 + column) +
           static_cast<char>(32 + row);
  };
  struct Case {
    std::string bytes;
    const char* state;
  };
  // The last number adds 1 for left and 2 for right. The order matters: the second press gives 3
  // because right is still down, and the release, which names no button, clears both.
  const Case cases[] = {
      {report(0, 1, 1), "MOUSE 1,1 1"},     {report(3, 1, 1), "MOUSE 1,1 0"},
      {report(2, 80, 25), "MOUSE 80,25 2"}, {report(0, 80, 25), "MOUSE 80,25 3"},
      {report(3, 80, 25), "MOUSE 80,25 0"},
  };
  for (const Case& c : cases) {
    tmux.sendBytes(c.bytes);
    EXPECT_TRUE(tmux.waitForText(c.state, patience)) << c.state << "\n" << tmux.row(22);
  }
}

TEST_F(TmuxDemo, QuitRestoresTheTerminal) {
  tmux.sendKeys({"q"});
  expectRestored("0");
}

class TmuxSignal : public TmuxDemo, public ::testing::WithParamInterface<int> {};

TEST_P(TmuxSignal, SignalFromOutsideRestoresTheTerminal) {
  const int pid = demoPid();
  // kill with pid 0 would signal the test's own process group.
  ASSERT_GT(pid, 0);
  ::kill(pid, GetParam());
  // The shell reports a death by signal as 128 plus its number: SIGTERM, 15, gives 143.
  expectRestored(std::to_string(128 + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Signals, TmuxSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

}  // namespace
}  // namespace qv::e2e
