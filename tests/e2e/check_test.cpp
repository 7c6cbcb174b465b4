// quorvane --check: every kind of problem in a small document of its own, with the exact
// lines printed and the exit status; the bundled guide checks clean.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <optional>
#include <tuple>

#include "tests/e2e/tool_run.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

struct LinkRecord {
  int line;
  int first;
  int last;
  int target;  ///< destination line - 1
};

std::string controlFile(const std::string& text, int lineCount,
                        const std::vector<LinkRecord>& links) {
  std::vector<std::string> lines = {text, std::to_string(lineCount), std::to_string(links.size())};
  for (const LinkRecord& l : links)
    for (int value : {l.line, l.first, l.last, l.target})
      lines.push_back(std::to_string(value));
  return crlfLines(lines);
}

// A.TXT: "Two" at columns 1-3, "PIC.PCX" 5-11, "RUN.BAT" 13-19, "B.QVF" 21-25 on line 1.
const std::vector<std::string> aText = {"Two PIC.PCX RUN.BAT B.QVF", "second line", "third"};
const LinkRecord toThree{1, 1, 3, 2};
const LinkRecord picture{1, 5, 11, 0};
const LinkRecord program{1, 13, 19, 0};
const LinkRecord document{1, 21, 25, 0};

std::string mapPicture() {
  return readWhole(fs::path(QV_SOURCE_DIR) / "examples" / "MAP.PCX");
}

// A document whose every link works; each case changes one thing of it.
std::map<std::string, std::string> goodFiles() {
  return {
      {"A.QVF", controlFile("A.TXT", 3, {toThree, picture, program, document})},
      {"A.TXT", crlfLines(aText)},
      {"PIC.PCX", mapPicture()},
      {"RUN.BAT", "echo run\n"},
      {"B.QVF", controlFile("B.TXT", 1, {})},
      {"B.TXT", crlfLines({"hello"})},
  };
}

struct Case {
  const char* what;
  std::map<std::string, std::optional<std::string>> changes;  ///< nullopt removes the file
  std::string name;
  std::string out;
  int status;
};

TEST(Check, ReportsEachKindOfProblemAsFileLineColumn) {
  const std::string notPcx = std::string("\x0A\x05\x00\x08", 4) + std::string(124, '\0');
  const Case cases[] = {
      {"every link works", {}, "A", "", 0},
      {"the name in small letters with .qvf", {}, "a.qvf", "", 0},
      {"files named in another case are found as the reader finds them",
       {{"PIC.PCX", std::nullopt},
        {"pic.pcx", mapPicture()},
        {"B.QVF", std::nullopt},
        {"b.qvf", controlFile("b.txt", 1, {})},
        {"B.TXT", std::nullopt},
        {"b.txt", crlfLines({"hello"})}},
       "A",
       "",
       0},
      {"a link on a line beyond the document",
       {{"A.QVF", controlFile("A.TXT", 3, {{5, 1, 3, 2}})}},
       "A",
       "A.QVF:4:1: link 1 is on line 5, beyond the document's 3 lines\n",
       1},
      {"a link whose columns go beyond its line's end",
       {{"A.QVF", controlFile("A.TXT", 3, {{2, 1, 20, 1}})}},
       "A",
       "A.QVF:6:1: link 1 ends at column 20, beyond the end of line 2 (11 characters)\n",
       1},
      {"a link that begins before column 1",
       {{"A.QVF", controlFile("A.TXT", 3, {{2, 0, 3, 0}})}},
       "A",
       "A.QVF:5:1: link 1 begins at column 0, before column 1\n",
       1},
      {"overlapping links",
       {{"A.QVF", controlFile("A.TXT", 3, {toThree, {1, 2, 5, 1}})}},
       "A",
       "A.QVF:8:1: link 2 overlaps link 1 on line 1 (columns 1 to 3); the reader follows link 1 "
       "there\n",
       1},
      {"a destination beyond the document",
       {{"A.QVF", controlFile("A.TXT", 3, {{1, 1, 3, 7}})}},
       "A",
       "A.QVF:7:1: link 1 leads to line 8, beyond the document's 3 lines\n",
       1},
      {"a picture that is not there",
       {{"PIC.PCX", std::nullopt}},
       "A",
       "A.QVF:8:1: link 2 names the picture PIC.PCX, which is not there\n",
       1},
      {"a picture the reader refuses",
       {{"PIC.PCX", notPcx}},
       "A",
       "A.QVF:8:1: link 2 names the picture PIC.PCX, which the reader refuses: it is not a "
       "run-length encoded PCX picture of a layout the reader shows\n",
       1},
      {"a program that is not there",
       {{"RUN.BAT", std::nullopt}},
       "A",
       "A.QVF:12:1: link 3 runs \"RUN.BAT\", but its program is not there\n",
       1},
      {"a control file that is not there",
       {{"B.QVF", std::nullopt}},
       "A",
       "A.QVF:16:1: link 4 names the control file B.QVF, which is not there\n",
       1},
      {"a control file the reader refuses, with its reason",
       {{"B.QVF", crlfLines({"B.TXT", "many", "0"})}},
       "A",
       "A.QVF:16:1: link 4 names the control file B.QVF, which the reader refuses: line 2: "
       "\"many\" is not a number.\n"
       "B.QVF:2:1: the reader refuses this control file: \"many\" is not a number.\n",
       1},
      {"a linked document whose text file is not there",
       {{"B.TXT", std::nullopt}},
       "A",
       "A.QVF:16:1: link 4 names the control file B.QVF, whose text file B.TXT is not there\n"
       "B.QVF:1:1: the text file B.TXT is not there\n",
       1},
      {"a text file with a TAB and a line too long",
       {{"A.TXT", crlfLines({"Two", "sec\tond", std::string(85, 'x')})}},
       "A",
       "A.TXT:2:4: the line holds a TAB character\n"
       "A.TXT:3:80: the line is 85 characters long; the reader takes at most 79\n",
       1},
      {"the named document's text file is not there",
       {{"A.TXT", std::nullopt}},
       "A",
       "A.QVF:1:1: the text file A.TXT is not there\n",
       1},
      {"a line count that does not match the text",
       {{"A.QVF", controlFile("A.TXT", 2, {toThree})}},
       "A",
       "A.QVF:2:1: the line count is 2, but the text file A.TXT has 3 lines\n"
       "A.QVF:7:1: link 1 leads to line 3, beyond the document's 2 lines\n",
       1},
      {"each document is checked once, however often it is linked",
       {{"B.QVF", controlFile("B.TXT", 1, {{1, 1, 5, 0}, {1, 7, 7, 4}})},
        {"B.TXT", crlfLines({"A.QVF x"})}},
       "A",
       "B.QVF:11:1: link 2 leads to line 5, beyond the document's 1 line\n",
       1},
      {"the named control file refused",
       {{"A.QVF", crlfLines({"A.TXT", "3"})}},
       "A",
       "A.QVF:3:1: the reader refuses this control file: the file ends before this line.\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    std::map<std::string, std::string> files = goodFiles();
    for (const auto& [name, bytes] : c.changes) {
      if (bytes) {
        files[name] = *bytes;
      } else {
        files.erase(name);
      }
    }
    for (const auto& [name, bytes] : files)
      dir.write(name, bytes);
    if (files.contains("RUN.BAT")) fs::permissions(dir.path() / "RUN.BAT", fs::perms(0755));
    const ToolRun run = runQuorvane(dir.path(), {"--check", c.name});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
  }
}

TEST(Check, AProgramLinkWhoseFileCannotBeRunIsReported) {
  // The run starts the file of the directory that the word names: without execute
  // permission the interpreter cannot start it, and following the link fails.
  for (const auto& [mode, out, status] :
       {std::tuple{fs::perms(0755), std::string(), 0},
        std::tuple{fs::perms(0644),
                   std::string("A.QVF:12:1: link 3 runs \"RUN.BAT\", but its file RUN.BAT cannot "
                               "be run: it is not executable\n"),
                   1}}) {
    ScratchDirectory dir;
    for (const auto& [name, bytes] : goodFiles())
      dir.write(name, bytes);
    fs::permissions(dir.path() / "RUN.BAT", mode);
    const ToolRun run = runQuorvane(dir.path(), {"--check", "A"});
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.status, status);
  }
}

TEST(Check, ANameThatCannotBeReadEndsWithStatusTwo) {
  struct NameCase {
    std::string name;
    std::string err;  ///< the whole line, or its start
  };
  const NameCase cases[] = {
      {"NOPE", "quorvane: cannot open NOPE.QVF: "},  // then the system's reason
      {"A.TXT", "quorvane: A.TXT is not the name of a control file (.QVF)\n"},
      {"", "quorvane: no control file named\n"},
  };
  ScratchDirectory dir;
  dir.write("A.TXT", crlfLines({"text"}));
  for (const NameCase& c : cases) {
    const ToolRun run = runQuorvane(dir.path(), {"--check", c.name});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

TEST(Check, TheBundledGuideChecksClean) {
  const ToolRun run = runQuorvane(fs::path(QV_SOURCE_DIR) / "examples", {"--check", "GUIDE"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(CommandLine, AUsageErrorIsOneLineAndAPointerToHelp) {
  struct UsageCase {
    std::vector<std::string> args;
    std::string err;
  };
  const UsageCase cases[] = {
      {{"--frobnicate"}, "quorvane: unknown option --frobnicate\n"},
      {{"-x", "GUIDE"}, "quorvane: unknown option -x\n"},
      {{"--check"}, "quorvane: --check takes a NAME\n"},
      {{"--check", "A", "B"}, "quorvane: --check takes one NAME\n"},
      {{"--export-html", "GUIDE"}, "quorvane: --export-html takes a NAME and a DIR\n"},
      {{"--export-html=GUIDE"}, "quorvane: --export-html takes a NAME and a DIR\n"},
      {{"--version", "extra"}, "quorvane: --version takes no operand\n"},
      {{"--help=yes"}, "quorvane: --help takes no operand\n"},
      {{"--check", "A", "--export-html", "A", "site"},
       "quorvane: --check and --export-html cannot be given together\n"},
  };
  for (const UsageCase& c : cases) {
    ScratchDirectory dir;
    const ToolRun run = runQuorvane(dir.path(), c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
    EXPECT_EQ(run.err, c.err + "Try 'quorvane --help' for more information.\n") << c.args[0];
  }
}

TEST(CommandLine, AnOptionTakesItsOperandAfterAnEqualsSign) {
  ScratchDirectory dir;
  dir.write("A.QVF", controlFile("A.TXT", 3, {{1, 1, 3, 7}}));
  dir.write("A.TXT", crlfLines(aText));
  const ToolRun separate = runQuorvane(dir.path(), {"--check", "A"});
  const ToolRun joined = runQuorvane(dir.path(), {"--check=A"});
  EXPECT_EQ(separate.status, 1);
  EXPECT_NE(separate.out, "");
  EXPECT_EQ(joined.status, separate.status);
  EXPECT_EQ(joined.out, separate.out);
  EXPECT_EQ(joined.err, separate.err);

  const ToolRun exported = runQuorvane(dir.path(), {"--export-html=A", "site"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(fs::exists(dir.path() / "site" / "A.html"));
}

TEST(CommandLine, TheOptionsEndAtTheName) {
  // The whole tail is the name: an option after it is part of the name, so this is the
  // reader (which needs a terminal), not the checker.
  ScratchDirectory dir;
  dir.write("A.QVF", controlFile("A.TXT", 3, {{1, 1, 3, 7}}));
  dir.write("A.TXT", crlfLines(aText));
  const ToolRun run = runQuorvane(dir.path(), {"A", "--check", "A"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
}

TEST(CommandLine, AWriteErrorOnStandardOutputFails) {
  ScratchDirectory dir;
  dir.write("A.QVF", controlFile("A.TXT", 3, {{1, 1, 3, 7}}));
  dir.write("A.TXT", crlfLines(aText));
  for (const std::string args : {"--help", "--version", "--check A"}) {
    const std::string command = "cd '" + dir.path().string() + "' && '" + builtProgram("quorvane") +
                                "' " + args + " >/dev/full 2>'" + (dir.path() / "err").string() +
                                "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 2) << args;
    EXPECT_EQ(readWhole(dir.path() / "err"), "quorvane: write error: No space left on device\n")
        << args;
  }
}

}  // namespace
}  // namespace qv::e2e
