/*
 * Runs ShellInterpreter on real scripts in a temporary directory, which is the current one, so the
 * bare names written by writeScript are what the lookup finds. resolveCommandLine is checked alone
 * for what it makes of a line; run is checked by the files the scripts leave behind, by its
 * ProgramRun result and by the order of the suspend and resume callbacks.
 */
#include "platform/shell_interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/device_error.h"
#include "tests/support/model_platform.h"

namespace qv {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The mode is set outright, so the umask has no say in it. With `executable` false the file can be
// found but not run.
void writeScript(const std::string& name, const std::string& body, bool executable = true) {
  writeFile(name, "#!/bin/sh\n" + body);
  ::chmod(name.c_str(), executable ? 0755 : 0644);
}

class ShellInterpreterTest : public ::testing::Test {
 protected:
  // COMSPEC chooses the interpreter, so a value from the environment must not reach the tests. The
  // destructor puts it back; an empty value comes back as unset.
  ShellInterpreterTest() {
    if (const char* comspec = std::getenv("COMSPEC")) savedComspec_ = comspec;
    ::unsetenv("COMSPEC");
  }
  ~ShellInterpreterTest() override {
    if (!savedComspec_.empty())
      ::setenv("COMSPEC", savedComspec_.c_str(), 1);
    else
      ::unsetenv("COMSPEC");
  }

  TempDir dir;
  // Declared before `shell`, whose callbacks append to it.
  std::vector<std::string> events;
  ShellInterpreter shell{[this] { events.push_back("suspend"); },
                         [this] { events.push_back("resume"); }};

 private:
  std::string savedComspec_;
};

TEST_F(ShellInterpreterTest, FirstWordMatchesAFileOfTheCurrentDirectoryInAnyCase) {
  writeScript("hello.bat", "");
  writeScript("Mixed.Com", "");
  struct Case {
    const char* line;
    const char* resolved;
  };
  // The rest of the line must stay as typed: "one  Two" keeps its two blanks and its capital.
  const Case cases[] = {
      {"HELLO.BAT", "./hello.bat"},
      {"hello.bat", "./hello.bat"},
      {"HELLO.BAT one  Two", "./hello.bat one  Two"},
      {"mixed.com", "./Mixed.Com"},
      {"OTHER.EXE x", "OTHER.EXE x"},        // no such file: left to the interpreter
      {"echo HELLO.BAT", "echo HELLO.BAT"},  // only the first word is looked up
      {"./HELLO.BAT", "./HELLO.BAT"},        // a path is taken as it is
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShellInterpreter::resolveCommandLine(c.line), c.resolved) << c.line;
}

TEST_F(ShellInterpreterTest, DirectoryOfTheSameNameIsNotRun) {
  // The name matches but for case, so only the check for a directory leaves the line unchanged.
  std::filesystem::create_directory("tool.exe");
  EXPECT_EQ(ShellInterpreter::resolveCommandLine("TOOL.EXE"), "TOOL.EXE");
}

TEST_F(ShellInterpreterTest, RunsTheFileFoundInAnotherCaseWithTheRestOfTheLine) {
  // printf repeats its format for each argument, so "one|Two|" shows two separate arguments.
  writeScript("hello.bat", "printf '%s|' \"$@\" > out.txt\n");
  shell.run("HELLO.BAT one Two");
  EXPECT_EQ(readFile("out.txt"), "one|Two|");
  EXPECT_EQ(events, (std::vector<std::string>{"suspend", "resume"}));
}

TEST_F(ShellInterpreterTest, ShellLineRunsThroughTheShellAndWaitsForIt) {
  // The pause makes the file late: it can be read right after run only if run waits.
  shell.run("sleep 0.2; echo done > out.txt");
  EXPECT_EQ(readFile("out.txt"), "done\n");
}

// The shell's statuses for a program it cannot find (127) or not execute (126) are told
// apart from a program that ran, and the terminal comes back either way.
TEST_F(ShellInterpreterTest, ProgramThatCannotBeFoundOrRunIsToldAndTheTerminalComesBack) {
  // Without execute permission this gives 126, while the exit status 3 of fails.bat still counts
  // as finished.
  writeScript("plain.bat", "echo ran > out.txt\n", false);
  writeScript("fails.bat", "exit 3\n");
  const std::pair<const char*, ProgramRun> cases[] = {
      {"NOSUCH.EXE", ProgramRun::notFound},
      {"PLAIN.BAT", ProgramRun::cannotBeRun},
      {"FAILS.BAT", ProgramRun::finished},
  };
  for (const auto& [line, outcome] : cases) {
    // Cleared for each case, so one pair of callbacks is expected every time.
    events.clear();
    EXPECT_EQ(shell.run(line), outcome) << line;
    EXPECT_EQ(events, (std::vector<std::string>{"suspend", "resume"})) << line;
  }
  // Only plain.bat would write this file, so its absence shows that the script never ran.
  EXPECT_FALSE(std::filesystem::exists("out.txt"));
}

TEST_F(ShellInterpreterTest, ComspecNamesTheInterpreter) {
  writeScript("myshell", "echo \"$1 $2\" > via.txt\n");
  const std::string path = (dir.path() / "myshell").string();
  ::setenv("COMSPEC", path.c_str(), 1);
  shell.run("A.EXE b");
  EXPECT_EQ(readFile("via.txt"), "-c A.EXE b\n");

  ::setenv("COMSPEC", (dir.path() / "missing-shell").c_str(), 1);
  try {
    shell.run("echo x");
    // Reached only if run returns; the expected way out is a DeviceError with number 5.
    ADD_FAILURE() << "a missing interpreter did not fail";
  } catch (const DeviceError& error) {
    EXPECT_EQ(error.number, 5);
  }
}

TEST_F(ShellInterpreterTest, ProgramsOwnFailureIsNotAnError) {
  shell.run("exit 3");
  EXPECT_EQ(events.size(), 2u);
}

}  // namespace
}  // namespace qv
