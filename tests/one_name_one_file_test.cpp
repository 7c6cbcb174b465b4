// One name, one file: every operation that writes resolves each name once, to one file on disk,
// and acts on that file alone. Files whose names differ from its only in case (its twins), and
// files that share its base, are left as they were, byte for byte. The directory is the test's
// own and tells case apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "browser/command_loop.h"
#include "document/document.h"
#include "publish/html_export.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using FileMap = std::map<std::string, std::string>;  // name -> bytes

const std::string oldText = crlfLines({"old text", "of the book"});
const std::string oldControl = crlfLines({"BOOK.TXT", "2", "0"});
const std::string etf =
    crlfLines({"New \x01\x84\x83words\x7f here", "and more", "\x02\x84\x83Words"});
const std::string newText = crlfLines({"New words here", "and more", "Words"});
const std::string newControl = crlfLines({"BOOK.TXT", "3", "1", "1", "5", "9", "2"});

// Every file of the directory, hidden ones too.
FileMap filesIn(const fs::path& dir) {
  FileMap files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = readFile(entry.path());
  return files;
}

bool caseSensitive(const fs::path& dir) {
  writeFile(dir / "probe", "a");
  writeFile(dir / "PROBE", "b");
  const bool two = readFile(dir / "probe") == "a";
  fs::remove(dir / "probe");
  fs::remove(dir / "PROBE");
  return two;
}

class OneNameOneFileTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!caseSensitive(dir.path())) GTEST_SKIP() << "the temporary directory ignores case";
  }
  void writeAll(const FileMap& files) {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files)
      writeFile(name, bytes);
  }
  // After an operation: the files `changed` hold what they should; every other file is as it
  // was before, and there is no file more.
  void expectOnly(const FileMap& before, const FileMap& changed) {
    FileMap expected = before;
    for (const auto& [name, bytes] : changed)
      expected[name] = bytes;
    const FileMap now = filesIn(dir.path());
    for (const auto& [name, bytes] : expected) {
      const auto it = now.find(name);
      if (it == now.end()) {
        ADD_FAILURE() << name << " is gone";
      } else {
        EXPECT_EQ(it->second, bytes) << name << (changed.count(name) ? "" : " was touched");
      }
    }
    for (const auto& [name, bytes] : now)
      if (!expected.count(name)) ADD_FAILURE() << "a file more: " << name;
  }
};

// The import of BOOK.ETF, whose control file names BOOK.TXT, with twins and siblings of every
// name it works with: only BOOK.TXT and BOOK.QVF change, and its own backup (BOOK.bfx) is gone
// again afterwards.
struct ImportCase {
  const char* what;
  FileMap others;  // beside BOOK.TXT, BOOK.QVF and BOOK.ETF
};

class ImportTwinsTest : public OneNameOneFileTest,
                        public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportTwinsTest, OnlyTheTextFileAndTheControlFileChange) {
  FileMap before = GetParam().others;
  before["BOOK.TXT"] = oldText;
  before["BOOK.QVF"] = oldControl;
  before["BOOK.ETF"] = etf;
  writeAll(before);
  program.chosenFileName = "BOOK.ETF";
  ASSERT_TRUE(runToCommandLoop(Step::decodeEtf));
  EXPECT_EQ(trimmedRow(1), "New words here");
  expectOnly(before, {{"BOOK.TXT", newText}, {"BOOK.QVF", newControl}});
}

INSTANTIATE_TEST_SUITE_P(
    Twins, ImportTwinsTest,
    ::testing::Values(ImportCase{"a twin of the text file", {{"book.txt", "the other text\r\n"}}},
                      ImportCase{"a twin of the backup", {{"BOOK.BFX", "not a backup\r\n"}}},
                      ImportCase{"two twins of the backup",
                                 {{"book.bfx", "not a backup\r\n"}, {"Book.Bfx", "nor this\r\n"}}},
                      ImportCase{"a twin of the control file",
                                 {{"book.qvf", crlfLines({"book.txt", "1", "0"})}}},
                      ImportCase{"twins of the staged files",
                                 {{".book.txt.import", "a\r\n"}, {".book.qvf.import", "b\r\n"}}},
                      ImportCase{"every twin and sibling",
                                 {{"book.txt", "the other text\r\n"},
                                  {"Book.Txt", "a third text\r\n"},
                                  {"book.qvf", crlfLines({"book.txt", "1", "0"})},
                                  {"book.etf", "another encoded file\r\n"},
                                  {"book.bfx", "not a backup\r\n"},
                                  {"BOOK.BFX", "nor this\r\n"},
                                  {"BOOK.BAK", "the repair's backup\r\n"},
                                  {"BOOK.v2.TXT", "a text of another base\r\n"},
                                  {"BOOK.v2.QVF", crlfLines({"BOOK.v2.TXT", "1", "0"})},
                                  {"BOOK.TXT.orig", "a sibling\r\n"}}}),
    namedBy([](const ImportCase& c) { return std::string(c.what); }));

// The control file names its text in other capitals than the file has on disk: the file found
// is the one rewritten, under its own name, and its backup is formed from that name.
TEST_F(OneNameOneFileTest, AnImportRewritesTheTextFileFoundUnderItsOwnName) {
  const FileMap before = {{"book.txt", oldText},
                          {"BOOK.QVF", oldControl},
                          {"BOOK.ETF", etf},
                          {"BOOK.bfx", "a twin of the backup book.bfx\r\n"}};
  writeAll(before);
  program.chosenFileName = "BOOK.ETF";
  ASSERT_TRUE(runToCommandLoop(Step::decodeEtf));
  EXPECT_EQ(trimmedRow(1), "New words here");
  expectOnly(before, {{"book.txt", newText}, {"BOOK.QVF", newControl}});
}

// An import cut off by a crash once its two new files were complete, with a twin of the text
// file beside it: the next open carries it to its end on the files it was working with.
TEST_F(OneNameOneFileTest, AnInterruptedImportIsFinishedOnItsOwnFiles) {
  const FileMap before = {{"BOOK.TXT", oldText},
                          {"BOOK.QVF", oldControl},
                          {"BOOK.ETF", etf},
                          {"book.txt", "the other text\r\n"},
                          {"book.bfx", "not a backup\r\n"}};
  FileMap crashed = before;
  crashed[".BOOK.TXT.import"] = newText;
  crashed[".BOOK.QVF.import"] = newControl;
  crashed["BOOK.bfx"] = oldText;
  writeAll(crashed);
  program.document.controlFileName = "BOOK";
  ASSERT_TRUE(runToCommandLoop(Step::openDocumentByName));
  EXPECT_EQ(trimmedRow(1), "New words here");
  expectOnly(before, {{"BOOK.TXT", newText}, {"BOOK.QVF", newControl}});
}

// Several files match the text file's name in different cases and none exactly: the import
// says so and writes nothing.
TEST_F(OneNameOneFileTest, AnImportOfATextNamedAmbiguouslyWritesNothing) {
  const FileMap before = {{"book.txt", oldText},
                          {"Book.txt", "the other text\r\n"},
                          {"BOOK.QVF", oldControl},
                          {"BOOK.ETF", etf}};
  writeAll(before);
  program.chosenFileName = "BOOK.ETF";
  EXPECT_FALSE(runToCommandLoop(Step::decodeEtf));  // waits for the space bar
  bool said = false;
  for (int r = 1; r <= 25; ++r)
    said = said || row(r).find(
                       "Several files are named BOOK.TXT in different cases; none was "
                       "used.") != std::string::npos;
  EXPECT_TRUE(said);
  expectOnly(before, {});
}

// The repair of dup.txt, whose backup dup.BAK is not there but twins of it are: the backup is
// made under its own name and the twins stay.
TEST_F(OneNameOneFileTest, TheRepairMakesItsBackupBesideTheTwinsOfItsName) {
  const FileMap cases[] = {
      {{"DUP.BAK", "a twin of the backup\r\n"}},
      {{"DUP.BAK", "a twin of the backup\r\n"}, {"Dup.bak", "another\r\n"}},
  };
  for (const FileMap& twins : cases) {
    SCOPED_TRACE(twins.begin()->first + " and " + std::to_string(twins.size() - 1) + " more");
    FileMap before = twins;
    before["dup.txt"] = "one\ttwo\r\n";
    before["DUP.TXT"] = "the other text\r\n";
    before["dup.v2.txt"] = "a sibling\r\n";
    writeAll(before);
    program.chosenFileName = "dup.txt";
    keys.add("y\r\r\r");
    ASSERT_TRUE(runToCommandLoop(Step::examineTextFile));
    EXPECT_EQ(trimmedRow(1), "one   two");
    expectOnly(before, {{"dup.txt", "one   two\r\n"}, {"dup.BAK", "one\ttwo\r\n"}});
  }
}

// Two text files whose names differ only in case are two documents: the save of one finds the
// control file of the other under its name and asks before it replaces it.
TEST_F(OneNameOneFileTest, ASaveAsksBeforeItReplacesTheControlFileOfATwinText) {
  const std::string otherControl = crlfLines({"notes.txt", "1", "0"});
  writeFile("notes.txt", "the other text\r\n");
  writeFile("notes.QVF", otherControl);
  openDocument({"See the index.", "More text", "Index"}, {Link{1, 9, 13, 2}}, "NOTES.TXT");
  program.document.controlFileName = "NOTES.QVF";
  const FileMap before = filesIn(dir.path());
  keys.add("n");
  EXPECT_THROW(diskCommand(program), ResumeAt);
  EXPECT_NE(trimmedRow(25).find("NOTES.QVF holds the links of notes.txt. Replace it (Y/N)?"),
            std::string::npos);
  expectOnly(before, {});
}

// The files a save writes, with twins of their names: an exact name is written and its twins
// stay; with only twins, and several of them, nothing is written.
TEST_F(OneNameOneFileTest, ASaveWritesItsOwnFilesAndNoTwinOfThem) {
  struct Case {
    const char* what;
    FileMap twins;
    FileMap changed;
    const char* said;
  };
  const std::string savedControl = crlfLines({"BOOK.TXT", "3", "1", "1", "9", "13", "2"});
  const std::string savedEtf =
      "See the \x01\x84\x83index\x7f.\r\nMore text\r\n\x02\x84\x83Index\r\n";
  const Case cases[] = {
      {"the control file and a twin",
       {{"BOOK.QVF", oldControl}, {"book.qvf", "a twin\r\n"}},
       {{"BOOK.QVF", savedControl}, {"BOOK.ETF", savedEtf}},
       nullptr},
      {"two twins of the control file",
       {{"book.qvf", "a twin\r\n"}, {"Book.qvf", "another\r\n"}},
       {},
       "Several files are named BOOK.QVF in different cases; none was used."},
      {"the encoded file and a twin",
       {{"BOOK.ETF", "old\r\n"}, {"book.etf", "a twin\r\n"}},
       {{"BOOK.QVF", savedControl}, {"BOOK.ETF", savedEtf}},
       nullptr},
      {"two twins of the encoded file",
       {{"book.etf", "a twin\r\n"}, {"Book.Etf", "another\r\n"}},
       {{"BOOK.QVF", savedControl}},
       "Several files are named BOOK.ETF in different cases; none was used."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileMap before = c.twins;
    before["BOOK.TXT"] = crlfLines({"See the index.", "More text", "Index"});
    before["BOOK.v2.QVF"] = crlfLines({"BOOK.v2.TXT", "1", "0"});
    writeAll(before);
    openDocument({"See the index.", "More text", "Index"}, {Link{1, 9, 13, 2}}, "BOOK.TXT");
    keys.add("y ");
    try {
      diskCommand(program);
    } catch (const ResumeAt&) {
    }
    if (c.said) {
      bool said = false;
      for (int r = 1; r <= 25; ++r)
        said = said || row(r).find(c.said) != std::string::npos;
      EXPECT_TRUE(said) << c.said;
    }
    expectOnly(before, c.changed);
  }
}

// The export writes its pages under the names its links use; files in DIR whose names differ
// from them only in case are someone else's and stay.
TEST_F(OneNameOneFileTest, TheExportWritesItsPagesBesideTheirTwins) {
  writeFile("BOOK.TXT", crlfLines({"A book", "of two lines"}));
  writeFile("BOOK.QVF", crlfLines({"BOOK.TXT", "2", "0"}));
  fs::create_directory("site");
  writeFile("site/book.html", "someone else's page\n");
  writeFile("site/INDEX.HTML", "someone else's index\n");
  const FileMap before = filesIn(dir.path() / "site");
  std::ostringstream out, err;
  ASSERT_EQ(runExportHtml(diskFiles, interpreter, "BOOK", "site", "en", out, err), 0) << err.str();
  const FileMap now = filesIn(dir.path() / "site");
  for (const auto& [name, bytes] : before)
    EXPECT_EQ(now.at(name), bytes) << name << " was touched";
  EXPECT_TRUE(now.count("BOOK.html"));
  EXPECT_TRUE(now.count("index.html"));
  EXPECT_EQ(now.size(), before.size() + 2);
}

}  // namespace
}  // namespace qv::test
