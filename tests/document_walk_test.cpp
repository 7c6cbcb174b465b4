// The walk of --check and --export-html on the model files: it reaches the files through
// `Files` alone and programs through the interpreter, so each way a file can fail is shown
// without a disk.
#include "publish/document_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "fuzz/memory_files.h"
#include "platform/device_error.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

// Programs that are there or not, by the command line's first word.
class KnownPrograms : public CommandInterpreter {
 public:
  ProgramRun run(const std::string&) override { return ProgramRun::finished; }
  ProgramFound findProgram(const std::string& commandLine) override {
    const auto found = programs.find(commandLine.substr(0, commandLine.find(' ')));
    return found == programs.end() ? ProgramFound::missing : found->second;
  }
  std::string programFile(const std::string& commandLine) override {
    return "./" + commandLine.substr(0, commandLine.find(' '));
  }
  std::map<std::string, ProgramFound> programs;
};

std::string controlFile(const std::string& text, int lineCount, const std::vector<Link>& links) {
  std::vector<std::string> lines = {text, std::to_string(lineCount), std::to_string(links.size())};
  for (const Link& l : links)
    for (int value : {l.linkLine, int(l.linkFirstColumn), int(l.linkLastColumn), l.linkTarget})
      lines.push_back(std::to_string(value));
  return crlfLines(lines);
}

std::vector<std::string> problemLines(const Walk& walk) {
  std::vector<std::string> lines;
  for (const WalkedDocument& d : walk.documents)
    for (const Problem& p : d.problems)
      lines.push_back(p.file + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) +
                      ": " + p.message);
  return lines;
}

class DocumentWalkTest : public ::testing::Test {
 protected:
  // GUIDE: "NEXT.QVF" (columns 1-8), "next.qvf" again (10-17), "RUN.BAT" (19-25) and
  // "PIC.PCX" (27-33), all file links on line 1.
  DocumentWalkTest() {
    files.put("GUIDE.QVF",
              controlFile("GUIDE.TXT", 2,
                          {{1, 1, 8, 0}, {1, 10, 17, 0}, {1, 19, 25, 0}, {1, 27, 33, 0}}));
    files.put("GUIDE.TXT", crlfLines({"NEXT.QVF next.qvf RUN.BAT PIC.PCX", "end"}));
    files.put("NEXT.QVF", controlFile("NEXT.TXT", 1, {}));
    files.put("NEXT.TXT", crlfLines({"next"}));
    programs.programs["RUN.BAT"] = ProgramFound::runnable;
  }

  fuzz::MemoryFiles files;
  KnownPrograms programs;
};

TEST_F(DocumentWalkTest, EachDocumentOnceByTheFileItsNameStandsFor) {
  const Walk walk = walkDocuments(files, programs, "guide");
  ASSERT_EQ(walk.documents.size(), 2u);
  EXPECT_EQ(walk.documents[0].controlFile, "GUIDE.QVF");
  EXPECT_EQ(walk.documents[1].path, "NEXT.QVF");
  EXPECT_EQ(walk.documents[0].links[0].targetDocument, 1u);
  EXPECT_EQ(walk.documents[0].links[1].targetDocument, 1u);
  EXPECT_EQ(problemLines(walk),
            (std::vector<std::string>{
                "GUIDE.QVF:16:1: link 4 (\"PIC.PCX\", line 1, columns 27 to 33) names the picture "
                "PIC.PCX, which is not there"}));
}

// Every failure of a file the walk reads becomes a problem of that document, never an end of
// the walk: a text file that cannot be read, a control file that cannot be, a program or a
// name that several files match in different cases.
TEST_F(DocumentWalkTest, AFileThatFailsIsAProblemOfItsDocument) {
  FaultyFiles faulty(files);
  faulty.failOn(FaultyFiles::Operation::read, 1, 57, 1000, "NEXT.TXT");
  programs.programs["RUN.BAT"] = ProgramFound::notExecutable;
  const Walk walk = walkDocuments(faulty, programs, "GUIDE.QVF");
  ASSERT_EQ(walk.documents.size(), 2u);
  EXPECT_EQ(walk.documents[1].state, DocumentState::textMissing);
  EXPECT_EQ(
      problemLines(walk),
      (std::vector<std::string>{
          "GUIDE.QVF:4:1: link 1 (\"NEXT.QVF\", line 1, columns 1 to 8) names the control file "
          "NEXT.QVF, whose text file "
          "NEXT.TXT cannot be read",
          "GUIDE.QVF:8:1: link 2 (\"next.qvf\", line 1, columns 10 to 17) names the control "
          "file NEXT.QVF, whose text file "
          "NEXT.TXT cannot be read",
          "GUIDE.QVF:12:1: link 3 (\"RUN.BAT\", line 1, columns 19 to 25) runs \"RUN.BAT\", "
          "but its file ./RUN.BAT cannot be run: "
          "it is not executable",
          "GUIDE.QVF:16:1: link 4 (\"PIC.PCX\", line 1, columns 27 to 33) names the picture "
          "PIC.PCX, which is not there",
          "NEXT.TXT:1:1: cannot be read: injected fault 57"}));
}

// Files whose every name several files match in different cases: nothing is guessed, and the
// walk says so for each.
class AmbiguousNames : public fuzz::MemoryFiles {
 public:
  Handle openInput(const std::string& name) override {
    refuse(name);
    return MemoryFiles::openInput(name);
  }
  Handle openBinary(const std::string& name) override {
    refuse(name);
    return MemoryFiles::openBinary(name);
  }
  bool exists(const std::string& name) override {
    refuse(name);
    return MemoryFiles::exists(name);
  }
  std::string pathOf(const std::string& name) override {
    refuse(name);
    return MemoryFiles::pathOf(name);
  }
  std::vector<std::string> ambiguous;

 private:
  void refuse(const std::string& name) {
    if (std::find(ambiguous.begin(), ambiguous.end(), name) != ambiguous.end())
      throw DeviceError(ErrorNumber::ambiguousName, name + ": several", name);
  }
};

TEST(DocumentWalkNames, ANameOfSeveralFilesIsReportedNotGuessed) {
  AmbiguousNames files;
  files.put("GUIDE.QVF", controlFile("GUIDE.TXT", 1, {{1, 1, 8, 0}, {1, 10, 16, 0}}));
  files.put("GUIDE.TXT", crlfLines({"NEXT.QVF PIC.PCX"}));
  files.put("NEXT.QVF", controlFile("NEXT.TXT", 1, {}));
  files.ambiguous = {"NEXT.QVF", "PIC.PCX"};
  KnownPrograms programs;
  const Walk walk = walkDocuments(files, programs, "GUIDE");
  EXPECT_EQ(
      problemLines(walk),
      (std::vector<std::string>{
          "GUIDE.QVF:4:1: link 1 (\"NEXT.QVF\", line 1, columns 1 to 8) names the control file "
          "NEXT.QVF, which is one of "
          "several files of that name in different cases, which the reader refuses",
          "GUIDE.QVF:8:1: link 2 (\"PIC.PCX\", line 1, columns 10 to 16) names the picture "
          "PIC.PCX, which is one of several "
          "files of that name in different cases, which the reader refuses"}));
}

TEST(DocumentWalkNames, AControlFileThatCannotBeOpenedIsExplained) {
  fuzz::MemoryFiles files;
  KnownPrograms programs;
  std::ostringstream err;
  EXPECT_FALSE(walkOrExplain(files, programs, "GUIDE", err));
  EXPECT_EQ(err.str(), "quorvane: cannot open GUIDE.QVF: GUIDE.QVF: file not found\n");
}

}  // namespace
}  // namespace qv::test
