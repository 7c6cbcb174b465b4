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

// Writes small linked documents into scratch directories, runs the quorvane program on them and
// compares its standard output, standard error and exit status with fixed texts. controlFile turns
// LinkRecord values into a control file, and goodFiles joins one with its text, picture, program
// and linked document; a case edits that map before the files are written, so a report points to
// the edit. The line numbers in the expected reports follow from the order in which controlFile
// writes its numbers, so a change there moves them. For --check, status 0 means nothing to report,
// 1 problems found and 2 a name, usage or write error.
struct LinkRecord {
  int line;
  // Columns count from 1 and both ends belong to the link: 5 to 11 covers the seven characters of
  // PIC.PCX.
  int first;
  int last;
  int target;  ///< destination line - 1
};

std::string controlFile(const std::string& text, int lineCount,
                        const std::vector<LinkRecord>& links) {
  std::vector<std::string> lines = {text, std::to_string(lineCount), std::to_string(links.size())};
  // The order is part of the format: a problem is reported at the line of the number that is
  // wrong, so for link 1 the text line is on 4, the columns on 5 and 6 and the destination on 7.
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

// A real picture from the source tree, since a made-up one would have to satisfy the reader's
// picture check.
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

// One run of --check: goodFiles with `changes` applied, the NAME given, and the whole standard
// output expected, not a part of it.
struct Case {
  const char* what;
  std::map<std::string, std::optional<std::string>> changes;  ///< nullopt removes the file
  std::string name;
  std::string out;
  int status;
};

TEST(Check, ReportsEachKindOfProblemAsFileLineColumn) {
  // The length 4 is needed because the third byte is NUL: without it the string would end after
  // two bytes. With the 124 zero bytes the file is 128 bytes long.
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
       "A.QVF:4:1: error: link 1 (line 5, columns 1 to 3) is beyond the document's 3 lines\n",
       1},
      {"a link whose columns go beyond its line's end",
       {{"A.QVF", controlFile("A.TXT", 3, {{2, 1, 20, 1}})}},
       "A",
       "A.QVF:6:1: error: link 1 (line 2, columns 1 to 20) ends beyond the end of its line (11 "
       "characters)\n",
       1},
      {"a link that begins before column 1",
       {{"A.QVF", controlFile("A.TXT", 3, {{2, 0, 3, 0}})}},
       "A",
       "A.QVF:5:1: error: link 1 (line 2, columns 0 to 3) begins before column 1\n",
       1},
      {"overlapping links",
       {{"A.QVF", controlFile("A.TXT", 3, {toThree, {1, 2, 5, 1}})}},
       "A",
       "A.QVF:8:1: error: link 2 (\"wo P\", line 1, columns 2 to 5) overlaps link 1 (columns 1 to "
       "3); the reader follows link 1 there\n",
       1},
      // Links that share one column, the first's last or the first's first.
      {"links that share the last column of the first",
       {{"A.QVF", controlFile("A.TXT", 3, {toThree, {1, 3, 5, 1}})}},
       "A",
       "A.QVF:8:1: error: link 2 (\"o P\", line 1, columns 3 to 5) overlaps link 1 (columns 1 to "
       "3); the reader follows link 1 there\n",
       1},
      {"links that share the first column of the first",
       {{"A.QVF", controlFile("A.TXT", 3, {{1, 3, 5, 1}, toThree})}},
       "A",
       "A.QVF:8:1: error: link 2 (\"Two\", line 1, columns 1 to 3) overlaps link 1 (columns 3 to "
       "5); the reader follows link 1 there\n",
       1},
      {"a destination beyond the document",
       {{"A.QVF", controlFile("A.TXT", 3, {{1, 1, 3, 7}})}},
       "A",
       "A.QVF:7:1: error: link 1 (\"Two\", line 1, columns 1 to 3) leads to line 8, beyond the "
       "document's 3 lines\n",
       1},
      {"a picture that is not there",
       {{"PIC.PCX", std::nullopt}},
       "A",
       "A.QVF:8:1: error: link 2 (\"PIC.PCX\", line 1, columns 5 to 11) names the picture PIC.PCX, "
       "which is not there\n",
       1},
      {"a picture the reader refuses",
       {{"PIC.PCX", notPcx}},
       "A",
       "A.QVF:8:1: error: link 2 (\"PIC.PCX\", line 1, columns 5 to 11) names the picture "
       "PIC.PCX, which the reader refuses: it is not a run-length encoded PCX picture of a layout "
       "the reader shows\n",
       1},
      {"a program that is not there",
       {{"RUN.BAT", std::nullopt}},
       "A",
       "A.QVF:12:1: error: link 3 (\"RUN.BAT\", line 1, columns 13 to 19) runs \"RUN.BAT\", but "
       "its "
       "program is not there\n",
       1},
      {"a control file that is not there",
       {{"B.QVF", std::nullopt}},
       "A",
       "A.QVF:16:1: error: link 4 (\"B.QVF\", line 1, columns 21 to 25) names the control file "
       "B.QVF, which is not there\n",
       1},
      {"a control file the reader refuses, with its reason",
       {{"B.QVF", crlfLines({"B.TXT", "many", "0"})}},
       "A",
       "A.QVF:16:1: error: link 4 (\"B.QVF\", line 1, columns 21 to 25) names the control file "
       "B.QVF, which the reader refuses: line 2: \"many\" is not a number.\n"
       "B.QVF:2:1: error: the reader refuses this control file: \"many\" is not a number.\n",
       1},
      {"a linked document whose text file is not there",
       {{"B.TXT", std::nullopt}},
       "A",
       "A.QVF:16:1: error: link 4 (\"B.QVF\", line 1, columns 21 to 25) names the control file "
       "B.QVF, whose text file B.TXT is not there\n"
       "B.QVF:1:1: error: the text file B.TXT is not there\n",
       1},
      {"a text file with a TAB and a line too long",
       {{"A.TXT", crlfLines({"Two", "sec\tond", std::string(85, 'x')})}},
       "A",
       "A.TXT:2:4: error: the line holds a TAB character\n"
       "A.TXT:3:80: error: the line is 85 characters long; the reader takes at most 79\n",
       1},
      {"the named document's text file is not there",
       {{"A.TXT", std::nullopt}},
       "A",
       "A.QVF:1:1: error: the text file A.TXT is not there\n",
       1},
      {"a line count that does not match the text",
       {{"A.QVF", controlFile("A.TXT", 2, {toThree})}},
       "A",
       "A.QVF:2:1: error: the line count is 2, but the text file A.TXT has 3 lines\n"
       "A.QVF:7:1: error: link 1 (\"Two\", line 1, columns 1 to 3) leads to line 3, beyond the "
       "document's 2 lines\n",
       1},
      {"each document is checked once, however often it is linked",
       {{"B.QVF", controlFile("B.TXT", 1, {{1, 1, 5, 0}, {1, 7, 7, 4}})},
        {"B.TXT", crlfLines({"A.QVF x"})}},
       "A",
       "B.QVF:11:1: error: link 2 (\"x\", line 1, column 7) leads to line 5, beyond the document's "
       "1 "
       "line\n",
       1},
      {"a link on line 0 is before line 1, not beyond the document",
       {{"A.QVF", controlFile("A.TXT", 3, {{0, 1, 3, 2}})}},
       "A",
       "A.QVF:4:1: error: link 1 (line 0, columns 1 to 3) is before line 1\n",
       1},
      {"a destination before line 1",
       {{"A.QVF", controlFile("A.TXT", 3, {{2, 1, 3, -4}})}},
       "A",
       "A.QVF:7:1: error: link 1 (\"sec\", line 2, columns 1 to 3) leads to line -3, before line "
       "1\n",
       1},
      {"a text file whose lines end in LF alone, with a hint",
       {{"A.QVF", controlFile("A.TXT", 3, {})}, {"A.TXT", "one\ntwo\nthree\n"}},
       "A",
       "A.QVF:2:1: error: the line count is 3, but the text file A.TXT has 1 line\n"
       "A.TXT:1:4: note: the lines of A.TXT end in LF alone, where the reader wants CR LF; "
       "opened as a new text file (1 in the file-type menu), it is offered a repair\n",
       1},
      {"the named control file refused",
       {{"A.QVF", crlfLines({"A.TXT", "3"})}},
       "A",
       "A.QVF:3:1: error: the reader refuses this control file: the file ends before this line.\n",
       1},
  };
  for (const Case& c : cases) {
    // The cases share the expectations below, so a failure needs the case's name beside it.
    SCOPED_TRACE(c.what);
    // A directory for each case, so that a file one case removes is not still there from the case
    // before.
    ScratchDirectory dir;
    std::map<std::string, std::string> files = goodFiles();
    for (const auto& [name, bytes] : c.changes) {
      // Asks whether there is a value, not whether the bytes are empty: an empty string would
      // still write an empty file.
      if (bytes) {
        // Replaces a good file or adds a new one, such as pic.pcx beside the removed PIC.PCX.
        files[name] = *bytes;
      } else {
        files.erase(name);
      }
    }
    for (const auto& [name, bytes] : files)
      dir.write(name, bytes);
    // The link to RUN.BAT is reported unless the file is executable. The case that removes it has
    // to be skipped, as fs::permissions throws for a file that does not exist.
    if (files.contains("RUN.BAT")) fs::permissions(dir.path() / "RUN.BAT", fs::perms(0755));
    const ToolRun run = runQuorvane(dir.path(), {"--check", c.name});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    // Problems in a document go to standard output, so standard error stays empty even when the
    // status is 1.
    EXPECT_EQ(run.err, "");
  }
}

// Both rounds use the same good files and differ only in the mode of RUN.BAT, so the mode alone
// decides between silence and the report.
TEST(Check, AProgramLinkWhoseFileCannotBeRunIsReported) {
  // The run starts the file of the directory that the word names: without execute
  // permission the interpreter cannot start it, and following the link fails.
  for (const auto& [mode, out, status] :
       {std::tuple{fs::perms(0755), std::string(), 0},
        std::tuple{fs::perms(0644),
                   std::string("A.QVF:12:1: error: link 3 (\"RUN.BAT\", line 1, columns 13 to 19) "
                               "runs \"RUN.BAT\", but its file RUN.BAT cannot be run: it is not "
                               "executable\n"),
                   1}}) {
    ScratchDirectory dir;
    for (const auto& [name, bytes] : goodFiles())
      dir.write(name, bytes);
    // Set after the writing, because the file must exist; it replaces the whole mode, so 0644
    // leaves no execute bit whatever the file was created with.
    fs::permissions(dir.path() / "RUN.BAT", mode);
    const ToolRun run = runQuorvane(dir.path(), {"--check", "A"});
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.status, status);
  }
}

// The first character of `text` that a terminal would take as a control (below 32 other than
// the line end, 127, U+0080 to U+009F, or a byte 128-159 that is not part of UTF-8), as its
// offset; npos when there is none.
std::size_t firstControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a byte from 128 up would be negative and pass for a control below 32.
    const auto byte = static_cast<unsigned char>(text[i]);
    // The line end is the one exception; TAB and CR count as controls.
    if ((byte < 32 && byte != '\n') || byte == 127) return i;
    // U+0080 to U+009F are the byte C2 and then 80 to 9F, so C2 9B is reported at the offset of
    // C2. The length check keeps a C2 at the very end from reading past it.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return i;  // a C1 control in UTF-8
    }
    // Only a byte at the start or after an ASCII byte counts as raw. In the arrow E2 86 90 both 86
    // and 90 follow a byte of 0x80 or more, so neither is reported.
    if (byte >= 0x80 && byte <= 0x9F && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80))
      return i;  // not a continuation byte
  }
  return std::string::npos;
}

TEST(Check, NamesAndWordsOfADocumentNeverReachTheTerminalRaw) {
  // Link words that would clear the screen, ring, retitle the terminal or forge a line of
  // their own; a text file name with ESC, BEL, a newline and a raw CSI byte.
  const std::string clear = "\x1b[2J\x07X";
  // Printed raw, the part after the newline would look like a report of its own, down to the file
  // name at its start.
  const std::string forged = "P\nA.QVF:1:1: ok.PCX";
  const std::string title = "T\x1b]0;owned\x07\n\x9b.TXT";
  ScratchDirectory dir;
  dir.write("A.QVF", controlFile("A.TXT", 2,
                                 {{1, 1, static_cast<int>(clear.size()), 8},
                                  {2, 1, static_cast<int>(forged.size()), 1},
                                  {2, static_cast<int>(forged.size()) + 2,
                                   static_cast<int>(forged.size()) + 6, 1}}));
  dir.write("A.TXT", crlfLines({clear, forged + " B.QVF"}));
  // No file of that name is written, so the name appears in two reports, one for the link in A.QVF
  // and one for B.QVF itself.
  dir.write("B.QVF", controlFile(title, 1, {}));
  const ToolRun run = runQuorvane(dir.path(), {"--check", "A"});
  EXPECT_EQ(run.status, 1);
  // firstControl lets newlines through, so lines forged by a name or word are left to the loop and
  // the count below.
  EXPECT_EQ(firstControl(run.out), std::string::npos) << run.out;
  // Every line is a problem of its own: no name or word made a line.
  std::size_t lines = 0;
  for (std::size_t from = 0; from < run.out.size(); ++lines) {
    // The prefix alone would not catch the forged line, which also begins with A.QVF:, but it
    // would raise the count.
    EXPECT_TRUE(run.out.compare(from, 6, "A.QVF:") == 0 || run.out.compare(from, 6, "B.QVF:") == 0)
        << run.out.substr(from);
    from = run.out.find('\n', from) + 1;
  }
  // One for the destination, one for the picture that is not there, and two for the missing text
  // file of B.QVF.
  EXPECT_EQ(lines, 4u) << run.out;
  // Words of the text are quoted with the screen's symbols for ESC and BEL, while file names, as
  // the next check shows, are written with backslash escapes.
  EXPECT_NE(run.out.find("\"←[2J•X\""), std::string::npos) << run.out;  // as the screen shows it
  EXPECT_NE(run.out.find("the text file T\\e]0;owned\\a\\n\\x9b.TXT is not there"),
            std::string::npos)
      << run.out;

  const ToolRun exported = runQuorvane(dir.path(), {"--export-html", "A", "site"});
  // The export succeeds although the check of the same document finds problems.
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(firstControl(exported.out + exported.err), std::string::npos) << exported.out;
  const std::string page = readWhole(dir.path() / "site" / "A.html");
  for (std::size_t at = page.find("title=\""); at != std::string::npos;
       at = page.find("title=\"", at + 1)) {
    // The 7 skips title=" so that the search finds the closing quote and not the opening one; the
    // piece runs from the attribute's name through that closing quote.
    const std::string attribute = page.substr(at, page.find('"', at + 7) + 1 - at);
    EXPECT_EQ(firstControl(attribute), std::string::npos) << attribute;
    // Checked apart, because firstControl does not count a newline.
    EXPECT_EQ(attribute.find('\n'), std::string::npos) << attribute;
  }
  // Without a single title attribute the loop above would pass having looked at nothing.
  EXPECT_NE(page.find("title=\""), std::string::npos) << page;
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
  // The file exists, so A.TXT is refused for its name and not because it is missing.
  dir.write("A.TXT", crlfLines({"text"}));
  for (const NameCase& c : cases) {
    const ToolRun run = runQuorvane(dir.path(), {"--check", c.name});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    // Only the start is compared, since the system's reason after NOPE.QVF is not fixed here.
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    // The first newline is also the last character, so the message is exactly one line. Empty
    // output would pass this line, as both sides would be npos; the check of the start rules it
    // out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

TEST(Check, TheBundledGuideChecksClean) {
  // Runs on the examples directory itself, not on a copy, so an edit to the guide that breaks a
  // link or a line rule fails here.
  const ToolRun run = runQuorvane(fs::path(QV_SOURCE_DIR) / "examples", {"--check", "GUIDE"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(CommandLine, AUsageErrorIsOneLineAndAPointerToHelp) {
  struct UsageCase {
    std::vector<std::string> args;
    // The first line only; the pointer to --help is the same for each case and is added in the
    // comparison.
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
    // The directory stays empty. An unreadable name also ends with status 2, so it is the message
    // that shows the arguments were refused as usage.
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
  // Rules out that the two forms agree only because neither printed anything.
  EXPECT_NE(separate.out, "");
  EXPECT_EQ(joined.status, separate.status);
  EXPECT_EQ(joined.out, separate.out);
  EXPECT_EQ(joined.err, separate.err);

  // The equals sign supplies the NAME only; DIR still follows as an argument of its own.
  const ToolRun exported = runQuorvane(dir.path(), {"--export-html=A", "site"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(fs::exists(dir.path() / "site" / "A.html"));
}

TEST(CommandLine, TheOptionsEndAtTheName) {
  // The whole tail is the name: an option after it is part of the name, so this is the
  // reader (which needs a terminal), not the checker.
  ScratchDirectory dir;
  // The broken link would make the checker print a report, so empty output shows that it did not
  // run. The status cannot tell, as it is 1 either way.
  dir.write("A.QVF", controlFile("A.TXT", 3, {{1, 1, 3, 7}}));
  dir.write("A.TXT", crlfLines(aText));
  const ToolRun run = runQuorvane(dir.path(), {"A", "--check", "A"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
}

TEST(CommandLine, AWriteErrorOnStandardOutputFails) {
  ScratchDirectory dir;
  // A check without problems prints nothing and so could not fail to write; the broken link gives
  // --check A something to print.
  dir.write("A.QVF", controlFile("A.TXT", 3, {{1, 1, 3, 7}}));
  dir.write("A.TXT", crlfLines(aText));
  for (const std::string args : {"--help", "--version", "--check A"}) {
    // A shell is needed for the redirections. The arguments stay outside the quotes so that
    // "--check A" becomes two words, and standard error goes to a file that each round overwrites.
    const std::string command = "cd '" + dir.path().string() + "' && '" + builtProgram("quorvane") +
                                "' " + args + " >/dev/full 2>'" + (dir.path() / "err").string() +
                                "'";
    // std::system returns a wait status, from which the exit code may be taken only once WIFEXITED
    // holds.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    // Status 2, not the 1 of a document with problems: a report that was lost must not pass for
    // one that was delivered.
    EXPECT_EQ(WEXITSTATUS(status), 2) << args;
    EXPECT_EQ(readWhole(dir.path() / "err"), "quorvane: write error: No space left on device\n")
        << args;
  }
}

// The check keeps of a text only what the links need: a text of 1500 lines with a TAB each is
// reported line by line for its first 1000, then in one more report from line 1001 on.
TEST(Check, ManyBrokenLinesAreListedUpToAThousand) {
  ScratchDirectory dir;
  const std::vector<std::string> lines(1500, "a\tb");
  // The count of 1500 matches the text and there are no links, so the TABs are the only thing to
  // report.
  dir.write("A.QVF", crlfLines({"A.TXT", "1500", "0"}));
  dir.write("A.TXT", crlfLines(lines));
  const ToolRun run = runQuorvane(dir.path(), {"--check", "A"});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> reports;
  // Cuts the output at its newlines, relying on each report, the last included, to end in one.
  for (std::size_t from = 0; from < run.out.size(); from = run.out.find('\n', from) + 1)
    reports.push_back(run.out.substr(from, run.out.find('\n', from) - from));
  // Stops the test here if the count is wrong, because the entries 999 and 1000 are read next; the
  // message shows only the first 400 characters.
  ASSERT_EQ(reports.size(), 1001u) << run.out.substr(0, 400);
  EXPECT_EQ(reports[999], "A.TXT:1000:2: error: the line holds a TAB character");
  EXPECT_EQ(reports[1000],
            "A.TXT:1001:1: error: and from here on 500 more breaks of the line rules, not listed "
            "one by one");
}

}  // namespace
}  // namespace qv::e2e

namespace qv::e2e {
namespace {

// A document named by a path is checked and exported as after cd into its directory: its text
// file and links resolve there, the messages name its files by the path given, and the export's
// DIR is where the command was started.
TEST(Check, ADocumentNamedByAPathWorksFromItsDirectory) {
  const ScratchDirectory dir;
  for (const auto& [name, bytes] : goodFiles())
    dir.write("sub/" + name, bytes);
  fs::permissions(dir.path() / "sub/RUN.BAT", fs::perms(0755));
  for (const std::string& name :
       std::vector<std::string>{"sub/A", "./sub/A", (dir.path() / "sub/A").string()}) {
    // Started from the parent directory, where none of the files lie, so a text file or link
    // looked up from there would be reported as missing.
    const ToolRun run = runQuorvane(dir.path(), {"--check", name});
    EXPECT_EQ(run.status, 0) << name << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, "") << name;
  }
  dir.write("sub/B.TXT", crlfLines({}));  // B's line count is now wrong
  const ToolRun broken = runQuorvane(dir.path(), {"--check", "sub/A"});
  EXPECT_EQ(broken.status, 1);
  // The given path also stands before the name of a linked document, not just before the one named
  // on the command line.
  EXPECT_TRUE(broken.out.starts_with("sub/B.QVF:2:1: ")) << broken.out;

  const ToolRun exported = runQuorvane(dir.path(), {"--export-html", "sub/A", "site"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  // B is exported along with A, which links to it, and lands in the site directory beside sub
  // rather than inside it.
  EXPECT_TRUE(fs::exists(dir.path() / "site/B.html")) << exported.out << exported.err;
  EXPECT_FALSE(fs::exists(dir.path() / "sub/site"));
}

}  // namespace
}  // namespace qv::e2e
