// A program link in a document run through the real command interpreter: the script found in
// another case runs with the rest of the link word, and the page is drawn again afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/shell_interpreter.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class ProgramLinkTest : public ProgramTest {
 protected:
  ProgramLinkTest() {
    writeFile("hello.bat", "#!/bin/sh\necho \"ran with $1\" > ran.txt\n");
    ::chmod("hello.bat", 0755);
  }
  int suspended = 0;
  int resumed = 0;
  ShellInterpreter shell{[this] { ++suspended; }, [this] { ++resumed; }};
  Program withShell{Platform{screen, keys, mouse, diskFiles, shell, video}};
};

TEST_F(ProgramLinkTest, TheScriptRunsAndThePageComesBack) {
  Program& p = withShell;
  p.trapInstalled = true;
  p.view.legendText = commandBar;
  p.view.commandBarText = commandBar;
  writeFile("DOC.TXT", crlfLines({"Run  hello.bat -v  now", "second line"}));
  Document& d = p.document;
  d.textFileName = "DOC.TXT";
  d.lineCount = 2;
  d.windowLast = 2;
  d.windowLines[0] = "Run  hello.bat -v  now";
  d.windowLines[1] = "second line";
  d.lineOffsets = {1, 25};
  d.lineOffsetCount = 2;
  d.links[0] = Link{1, 5, 19, 0};  // " hello.bat -v  ", a file link
  d.linkCount = 1;
  p.view.cursorRow = 1;
  p.view.cursorColumn = 8;
  keys.add("j");
  try {
    runProgram(p, Step::placeCursor);
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(readFile("ran.txt"), "ran with -V\n");  // the word in capitals, trimmed
  EXPECT_EQ(suspended, 1);
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(trimmedRow(1), "Run  hello.bat -v  now");
  EXPECT_EQ(trimmedRow(2), "second line");
  EXPECT_EQ(trimmedRow(25), commandBar);
  EXPECT_EQ(p.view.cursorColumn, 1);
}

// A link to a program the shell cannot find: the shell's status 127 is told as a missing
// program, not as missing hardware.
TEST_F(ProgramLinkTest, AProgramTheShellCannotFindIsToldByName) {
  Program& p = withShell;
  p.trapInstalled = true;
  p.view.legendText = commandBar;
  p.view.commandBarText = commandBar;
  writeFile("DOC.TXT", crlfLines({"Run NOSUCH.EXE now"}));
  Document& d = p.document;
  d.textFileName = "DOC.TXT";
  d.lineCount = 1;
  d.windowLast = 1;
  d.windowLines[0] = "Run NOSUCH.EXE now";
  d.lineOffsets = {1};
  d.lineOffsetCount = 1;
  d.links[0] = Link{1, 5, 14, 0};
  d.linkCount = 1;
  p.view.cursorColumn = 6;
  keys.add("j");
  try {
    runProgram(p, Step::placeCursor);
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(trimmedRow(25),
            std::string(10, ' ') + "Program NOSUCH.EXE not found. Press space bar to continue.");
  EXPECT_EQ(trimmedRow(10), "") << "no hardware message";
}

// Three files of the link's name in other cases and none of them exactly: none is run (no
// guess), the trap says why, and the page comes back after the space bar.
TEST_F(ProgramLinkTest, ThreeFilesOfTheNameInOtherCasesRunNone) {
  Program& p = withShell;
  p.trapInstalled = true;
  p.view.legendText = commandBar;
  p.view.commandBarText = commandBar;
  for (const char* name : {"Guide.bat", "guide.BAT", "gUIDE.bat"}) {
    writeFile(name, std::string("#!/bin/sh\necho ran > 'ran ") + name + "'\n");
    ::chmod(name, 0755);
  }
  writeFile("DOC.TXT", crlfLines({"Run GUIDE.BAT now"}));
  Document& d = p.document;
  d.textFileName = "DOC.TXT";
  d.lineCount = 1;
  d.windowLast = 1;
  d.windowLines[0] = "Run GUIDE.BAT now";
  d.lineOffsets = {1};
  d.lineOffsetCount = 1;
  d.links[0] = Link{1, 5, 13, 0};  // "GUIDE.BAT", a file link
  d.linkCount = 1;
  p.view.cursorRow = 1;
  p.view.cursorColumn = 6;
  keys.add("j");
  try {
    runProgram(p, Step::placeCursor);
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(suspended, 0);
  EXPECT_NE(row(12).find("Several files are named GUIDE.BAT in different cases; none was used."),
            std::string::npos)
      << row(12);
  EXPECT_NE(row(25).find("Press space bar to continue."), std::string::npos) << row(25);
  keys.add("j ");
  try {
    runProgram(p, Step::placeCursor);
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(trimmedRow(1), "Run GUIDE.BAT now");
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"DOC.TXT", "Guide.bat", "gUIDE.bat", "guide.BAT",
                                                   "hello.bat"}));
}

}  // namespace
}  // namespace qv::test
