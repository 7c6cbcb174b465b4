// How the program ends: the exit status a script sees, and what is left on the screen that the
// terminal prints afterwards.
#include <gtest/gtest.h>

#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class ProgramEndTest : public ProgramTest {
 protected:
  ProgramEndTest() {
    writeFile("BOOK.TXT", crlfLines({"first line", "second line"}));
    writeFile("BOOK.QVF", crlfLines({"BOOK.TXT", "2", "1", "1", "7", "10", "1"}));
    writeFile("LOST.QVF", crlfLines({"GONE.TXT", "2", "0"}));
  }
};

TEST_F(ProgramEndTest, AnAbortEndsWithStatusOneAndTheUsersOwnEndsWithZero) {
  struct Case {
    const char* name;  ///< on the command line
    const char* keys;  ///< after the two colour questions
    int status;
  };
  const Case cases[] = {
      {"LOST", "", 1},        // "... is missing. Program aborting."
      {"", "3", 1},           // no encoded text files: "Program aborting."
      {"BOOK", "q", 0},       // Quit
      {"", "4", 0},           // choice 4 of the menu
      {"BOOK", "j<Esc>", 0},  // Esc at "Press space bar to continue."
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.keys);
    Program p(Platform{screen, keys, mouse, diskFiles, interpreter, video});
    p.commandLineTail = c.name;
    keys.add(std::string("ny") + c.keys);
    try {
      runProgram(p, Step::startProgram);
    } catch (const ScriptExhausted&) {
      FAIL() << "the program did not end";
    }
    EXPECT_EQ(p.exitStatus, c.status);
  }
}

TEST_F(ProgramEndTest, AnAbortAtStartLeavesNoColourQuestionOnRowTwentyFive) {
  program.commandLineTail = "LOST";
  keys.add("ny");
  ASSERT_TRUE(runFrom(Step::startProgram));
  EXPECT_EQ(trimmedRow(25), "");
  bool told = false;
  for (int r = 1; r <= 24; ++r)
    told = told || trimmedRow(r).find("is missing. Program aborting.") != std::string::npos;
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace qv::test
