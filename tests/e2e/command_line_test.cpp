// The real binary: --help and --version print and end without touching the terminal; a
// run ends with exit code 0 (1 after an abort) and the terminal given back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/vterm_harness.h"
#include "tests/support/model_platform.h"

namespace qv::e2e {
namespace {

TEST(CommandLine, HelpAndVersionPrintWithoutTouchingTheTerminal) {
  struct Case {
    const char* option;
    std::string expected;  ///< a part of the output
  };
  const Case cases[] = {
      {"--help", "Usage: quorvane [NAME]"},
      {"--help", "NAME   the control file to open"},
      {"--help", "PgUp PgDn Home End"},
      {"--help", "J  Jump"},
      {"--version", "Quorvane Generator 6.0\r\n"},
  };
  for (const Case& c : cases) {
    VtermTerminal t({builtProgram("quorvane"), c.option});
    const int status = t.waitForExit();
    ASSERT_TRUE(WIFEXITED(status)) << c.option;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.option;
    EXPECT_NE(t.output.find(c.expected), std::string::npos) << c.option << "\n" << t.output;
    EXPECT_EQ(t.output.find('\033'), std::string::npos) << c.option << " wrote escape sequences";
    EXPECT_FALSE(t.altScreen);
  }
}

TEST(CommandLine, VersionIsTheNameThenTheCopyrightAndTheLicence) {
  VtermTerminal t({builtProgram("quorvane"), "--version"});
  t.waitForExit();
  // The pty turns LF into CR LF.
  EXPECT_EQ(t.output,
            "Quorvane Generator 6.0\r\n"
            "Copyright (C) 2026 Tavelmoor\r\n"
            "No licence is stated for this program.\r\n");
}

TEST(CommandLine, HelpInTmux) {
  TmuxSession tmux(builtProgram("quorvane") + " --help; echo EXITED $?; exec sleep 600");
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  EXPECT_NE(tmux.capture().find("--version               show the version"), std::string::npos);
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
}

TEST(CommandLine, AnAbortEndsWithExitCodeOneAndTheTerminalRestored) {
  // In an empty directory GUIDE is not found; an empty answer to the prompt shows the
  // file-type menu, where choice 2 finds no control file and ends the program.
  const test::TempDir dir;
  VtermTerminal t({builtProgram("quorvane"), "GUIDE"});
  ASSERT_TRUE(t.waitForText("Do you have a color monitor (Y/N)?")) << t.screenText();
  t.send("y");
  ASSERT_TRUE(t.waitForText("Is this OK (Y/N)?")) << t.screenText();
  t.send("y");
  ASSERT_TRUE(t.waitForText("File GUIDE.QVF not found.")) << t.screenText();
  ASSERT_TRUE(t.waitForText("File name?")) << t.screenText();
  t.send("\r");
  ASSERT_TRUE(t.waitForText("File type?")) << t.screenText();
  t.send("2");
  const int status = t.waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << "an abort is no success";
  EXPECT_FALSE(t.altScreen);
  EXPECT_TRUE(t.cursorVisible);
  EXPECT_EQ(t.mouseMode, VTERM_PROP_MOUSE_NONE);
  // The program ended after its message: the message stays readable on the terminal.
  EXPECT_TRUE(t.waitForText("No Quorvane files found. Program aborting.")) << t.screenText();
}

TEST(CommandLine, NoTerminalIsAClearErrorNotACrash) {
  const int status =
      std::system((builtProgram("quorvane") + " GUIDE </dev/null >/dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace qv::e2e
