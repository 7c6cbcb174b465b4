// The real program in tmux, killed by the signals of a crash: the shell that started it finds
// its terminal as it left it (line editing and echo on, the normal screen, no mouse reports,
// no keypad mode).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

class TmuxCrash : public ::testing::TestWithParam<int> {
 protected:
  /// The program's process: the child of the pane's shell.
  int programPid() {
    const std::string pane = tmux.display("#{pane_pid}");
    std::ifstream children("/proc/" + pane + "/task/" + pane + "/children");
    int pid = 0;
    children >> pid;
    return pid;
  }

  /// The words the pane shows after the program's end (the output of stty -a among them).
  std::set<std::string> wordsShown() {
    std::istringstream text(tmux.capture());
    std::set<std::string> words;
    for (std::string word; text >> word;) {
      if (!word.empty() && word.back() == ';') word.pop_back();
      words.insert(word);
    }
    return words;
  }

  // No core file is left behind by the test; the crash is the same without it.
  TmuxSession tmux{"ulimit -c 0; cd " + std::string(QV_SOURCE_DIR) + "/examples && " +
                   builtProgram("quorvane") + " GUIDE; echo EXITED $?; stty -a; exec sleep 600"};
};

TEST_P(TmuxCrash, CrashSignalLeavesTheTerminalRestored) {
  ASSERT_TRUE(tmux.waitForText("color monitor", patience)) << tmux.capture();
  ASSERT_EQ(tmux.display("#{alternate_on}"), "1");
  ASSERT_EQ(tmux.display("#{mouse_any_flag}"), "1");
  const int pid = programPid();
  ASSERT_GT(pid, 0);
  ::kill(pid, GetParam());
  ASSERT_TRUE(tmux.waitForText("EXITED", patience)) << tmux.capture();
  ASSERT_TRUE(tmux.waitForText("icanon", patience)) << tmux.capture();
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.display("#{mouse_any_flag}"), "0");
  EXPECT_EQ(tmux.display("#{keypad_flag}"), "0");
  EXPECT_EQ(tmux.display("#{cursor_flag}"), "1");
  // Ended by the signal (128 + its number), or by a sanitizer's report of it: never as if
  // nothing had happened.
  const std::string capture = tmux.capture();
  const std::size_t exited = capture.find("EXITED ");
  ASSERT_NE(exited, std::string::npos);
  const int status = std::atoi(capture.c_str() + exited + 7);
  EXPECT_TRUE(status == 128 + GetParam() || status == 1) << status;
  const std::set<std::string> words = wordsShown();
  for (const char* mode : {"echo", "icanon", "icrnl", "isig"}) {
    EXPECT_TRUE(words.count(mode)) << mode << "\n" << tmux.capture();
    EXPECT_FALSE(words.count(std::string("-") + mode)) << mode << "\n" << tmux.capture();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, TmuxCrash,
                         ::testing::Values(SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

}  // namespace
}  // namespace qv::e2e
