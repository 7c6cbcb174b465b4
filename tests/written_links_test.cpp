// A file the program writes that is a symbolic link is written through it when the link leads
// to a file inside the current directory: that file is replaced and the link stays a link, so
// whatever shares the file sees the change. A link that leads outside, or to no file, is said
// so and nothing is written.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "browser/command_loop.h"
#include "document/etf.h"
#include "document/saving.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

const std::string oldControl = "BOOK.TXT\r\n3\r\n0\r\n";
const std::string newControl = "BOOK.TXT\r\n3\r\n1\r\n1\r\n9\r\n13\r\n2\r\n";
const std::string oldEtf = "See the index.\r\nMore text\r\nIndex\r\n";
const std::string newEtf = "See the \x01\x84\x83index\x7f.\r\nMore text\r\n\x02\x84\x83Index\r\n";
// The text file that newEtf rebuilds, and the text it replaces.
const std::string newText = oldEtf;
const std::string oldText = "Old text\r\n";

// Where a link named NAME leads; `written` empty: it is written through to work/shared/.
struct LinkCase {
  const char* what;
  std::string target;
  bool written;
  std::array<std::string, 2> refusal;  // rows 10 and 11 of the save ("NAME" for the name)
};

std::array<std::string, 2> outside(const std::string& name, const std::string& done) {
  return {"The file " + name + " lies outside this directory.",
          "A symbolic link led to it, so it is not " + done + "."};
}
std::array<std::string, 2> toNothing(const std::string& name, const std::string& done) {
  return {"The symbolic link " + name + " leads to no file,", "so it is not " + done + "."};
}

// The test's directory holds work/, the current directory, with work/shared/ in it, and
// elsewhere/ beside work/.
class WrittenLinksTest : public ProgramTest {
 protected:
  WrittenLinksTest() {
    program.colorMonitor = -1;
    fs::create_directories("work/shared");
    fs::create_directory("elsewhere");
    fs::current_path("work");
    openDocument({"See the index.", "More text", "Index"}, {Link{1, 9, 13, 2}}, "BOOK.TXT");
  }
  ~WrittenLinksTest() override { fs::current_path(dir.path()); }

  // The files of each case, made afresh: the shared and the outside file hold `old`, and
  // `name` in work/ is a link to `target`.
  void lay(const std::string& name, const std::string& target, const std::string& old) {
    for (const char* d : {"shared", "../elsewhere"})
      for (const auto& entry : fs::directory_iterator(d))
        fs::remove(entry.path());
    fs::remove(name);
    writeFile("shared/" + name, old);
    writeFile("../elsewhere/" + name, old);
    fs::create_symlink(target, name);
  }
  std::string centredRow(int r) const {
    const std::string text = trimmedRow(r);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
  }
  bool shows(const std::string& text) const {
    for (int r = 1; r <= TextScreen::rows; ++r)
      if (centredRow(r) == text) return true;
    return false;
  }
  std::map<std::string, std::string> everything() const { return treeOf(dir.path()); }

  std::vector<LinkCase> cases(const std::string& name, const std::string& done) const {
    const std::string elsewhere = (dir.path() / "elsewhere" / name).string();
    return {
        {"inside", "shared/" + name, true, {}},
        {"inside through a chain", "shared/CHAIN", true, {}},
        {"outside", "../elsewhere/" + name, false, outside(name, done)},
        {"outside by an absolute path", elsewhere, false, outside(name, done)},
        {"out and back in", "../work/shared/" + name, true, {}},
        {"to nothing", "shared/GONE", false, toNothing(name, done)},
        {"round in a circle", name, false, toNothing(name, done)},
        {"to a directory", "shared", false, toNothing(name, done)},
    };
  }
  void layCase(const std::string& name, const LinkCase& c, const std::string& old) {
    lay(name, c.target, old);
    fs::create_symlink(name, "shared/CHAIN");
  }
};

TEST_F(WrittenLinksTest, AControlFileThatIsALinkIsSavedThroughItOnlyWhenItLeadsHere) {
  for (const LinkCase& c : cases("BOOK.QVF", "saved")) {
    SCOPED_TRACE(c.what);
    layCase("BOOK.QVF", c, oldControl);
    std::map<std::string, std::string> expected = everything();
    program.document.documentChanged = -1;
    screen = TextScreen{};
    if (c.written) {
      keys.add("n");  // no encoded text file
      EXPECT_EQ(diskCommand(program), Step::finishDrawing);
      expected["work/shared/BOOK.QVF"] = newControl;
      EXPECT_EQ(program.document.documentChanged, 0);
    } else {
      keys.add(" ");
      EXPECT_THROW(diskCommand(program), ResumeAt);
      EXPECT_EQ(centredRow(10), c.refusal[0]);
      EXPECT_EQ(centredRow(11), c.refusal[1]);
      EXPECT_EQ(screen.bells(), 1);
      EXPECT_EQ(program.document.documentChanged, -1);  // the links are kept for another try
    }
    EXPECT_EQ(everything(), expected);  // the link itself, and every other file, as it was
    EXPECT_TRUE(keys.empty());
  }
}

TEST_F(WrittenLinksTest, AnEncodedTextFileThatIsALinkIsSavedThroughItOnlyWhenItLeadsHere) {
  for (const LinkCase& c : cases("BOOK.ETF", "saved")) {
    SCOPED_TRACE(c.what);
    layCase("BOOK.ETF", c, oldEtf);
    writeFile("BOOK.QVF", oldControl);
    std::map<std::string, std::string> expected = everything();
    expected["work/BOOK.QVF"] = newControl;  // the control file is written first
    screen = TextScreen{};
    if (c.written) {
      keys.add("y");
      EXPECT_EQ(diskCommand(program), Step::finishDrawing);
      expected["work/shared/BOOK.ETF"] = newEtf;
    } else {
      keys.add("y ");
      EXPECT_THROW(diskCommand(program), ResumeAt);
      EXPECT_EQ(centredRow(10), c.refusal[0]);
      EXPECT_EQ(centredRow(11), c.refusal[1]);
    }
    EXPECT_EQ(everything(), expected);
    EXPECT_TRUE(keys.empty());
  }
}

// The repair rewrites the file its link leads to and keeps the original beside the link, in
// the backup; a link that leads elsewhere is not repaired and another name is asked for. (A
// link to no file is a file that is not there, for the examination.)
TEST_F(WrittenLinksTest, ATextFileThatIsALinkIsRepairedThroughItOnlyWhenItLeadsHere) {
  const std::string bytes = "one\ttwo\r\n";
  for (const LinkCase& c : cases("NOTES.TXT", "modified")) {
    if (c.refusal == toNothing("NOTES.TXT", "modified")) continue;
    SCOPED_TRACE(c.what);
    layCase("NOTES.TXT", c, bytes);
    fs::remove("NOTES.BAK");
    std::map<std::string, std::string> expected = everything();
    screen = TextScreen{};
    program.chosenFileName = "NOTES.TXT";
    if (c.written) {
      keys.add("y<Enter><Enter><Enter>");
      EXPECT_TRUE(runToCommandLoop(Step::examineTextFile));
      expected["work/shared/NOTES.TXT"] = "one   two\r\n";
      expected["work/NOTES.BAK"] = bytes;
      EXPECT_EQ(trimmedRow(1), "one   two");
    } else {
      EXPECT_FALSE(runToCommandLoop(Step::examineTextFile));  // at the "File name" prompt
      EXPECT_EQ(centredRow(6), "The file NOTES.TXT needs to be modified");
      EXPECT_EQ(centredRow(9), c.refusal[0]);
      EXPECT_EQ(centredRow(10), c.refusal[1]);
      EXPECT_TRUE(shows("File name?"));
    }
    EXPECT_EQ(everything(), expected);
    EXPECT_TRUE(keys.empty());
  }
}

// The backup holds the original as it was read; an older backup that is a link is deleted, as
// an older backup file is, and what it leads to stays as it was.
TEST_F(WrittenLinksTest, AnOlderBackupThatIsALinkIsDeletedNotWrittenThrough) {
  const std::string bytes = "one\ttwo\r\n";
  for (const char* target : {"shared/OLD.BAK", "shared/GONE.BAK", "NOTES.BAK"}) {
    SCOPED_TRACE(target);
    lay("NOTES.BAK", target, "");
    writeFile("shared/OLD.BAK", "an older backup\r\n");
    writeFile("NOTES.TXT", bytes);
    std::map<std::string, std::string> expected = everything();
    expected["work/NOTES.BAK"] = bytes;
    expected["work/NOTES.TXT"] = "one   two\r\n";
    screen = TextScreen{};
    program.chosenFileName = "NOTES.TXT";
    keys.add("y<Enter><Enter><Enter>");
    EXPECT_TRUE(runToCommandLoop(Step::examineTextFile));
    EXPECT_EQ(everything(), expected);
  }
}

// The conversion of UTF-8 text alone is an offer: a link that may not be written through
// says so, and the file opens as it is.
TEST_F(WrittenLinksTest, AUtf8TextFileLinkedFromOutsideOpensAsItIs) {
  const std::string utf8 = "Caf\xC3\xA9\r\n";
  lay("NOTES.TXT", "../elsewhere/NOTES.TXT", utf8);
  const std::map<std::string, std::string> before = everything();
  program.chosenFileName = "NOTES.TXT";
  keys.add(" ");
  EXPECT_TRUE(runToCommandLoop(Step::examineTextFile));
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(program.document.lineCount, 1);
  EXPECT_EQ(trimmedRow(1), "Caf\xC3\xA9");
  EXPECT_TRUE(keys.empty());
}

// The import rebuilds its text file and its control file where their links lead: the backup,
// the staged files and the renames are made beside the file a link leads to, under that
// file's name, so the link stays a link and leads to the new file. A link that leads
// elsewhere, or to no file, is said so and nothing is written.
TEST_F(WrittenLinksTest, AnImportWritesThroughTheLinksOfItsFilesOnlyWhenTheyLeadHere) {
  const std::map<std::string, std::pair<std::string, std::string>> files = {
      {"BOOK.TXT", {oldText, newText}}, {"BOOK.QVF", {oldControl, newControl}}};
  for (const auto& [name, contents] : files) {
    for (const LinkCase& c : cases(name, "modified")) {
      SCOPED_TRACE(name + " " + c.what);
      for (const auto& [other, otherContents] : files) {
        fs::remove(other);
        writeFile(other, otherContents.first);
      }
      layCase(name, c, contents.first);
      writeFile("BOOK.ETF", newEtf);
      std::map<std::string, std::string> expected = everything();
      screen = TextScreen{};
      program.chosenFileName = "BOOK.ETF";
      if (c.written) {
        EXPECT_EQ(decodeEtf(program), Step::loadTextFile);
        for (const auto& [other, otherContents] : files)
          expected["work/" + other] = otherContents.second;
        expected["work/" + name] = "-> " + c.target;
        expected["work/shared/" + name] = contents.second;
      } else {
        EXPECT_THROW(decodeEtf(program), EndProgram);
        EXPECT_TRUE(shows(c.refusal[0]));
        EXPECT_TRUE(shows(c.refusal[1]));
        EXPECT_TRUE(shows("Program aborting."));
        EXPECT_EQ(screen.bells(), 1);
      }
      EXPECT_EQ(everything(), expected);
    }
  }
}

// Every state a crash can leave an import through links in, made on disk where the links
// lead: the next open finds the text file and the control file there both old or both new,
// and the links still links; the next import then leaves nothing behind.
TEST_F(WrittenLinksTest, AnImportThroughLinksCutOffByACrashIsFinishedWhereTheyLead) {
  struct Case {
    const char* when;
    std::vector<std::pair<std::string, std::string>> files;  // in shared/
    bool finished;
  };
  const Case cases[] = {
      {"while the text is staged",
       {{"BOOK.TXT", oldText}, {"BOOK.QVF", oldControl}, {".BOOK.TXT.import", newText}},
       false},
      {"with both files staged and the old text in the backup",
       {{"BOOK.TXT", oldText},
        {"BOOK.QVF", oldControl},
        {"BOOK.bfx", oldText},
        {".BOOK.TXT.import", newText},
        {".BOOK.QVF.import", newControl}},
       true},
      {"with the new text in place",
       {{"BOOK.bfx", oldText},
        {"BOOK.TXT", newText},
        {"BOOK.QVF", oldControl},
        {".BOOK.QVF.import", newControl}},
       true},
      {"before the backup was removed",
       {{"BOOK.bfx", oldText}, {"BOOK.TXT", newText}, {"BOOK.QVF", newControl}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    fs::remove_all("shared");
    fs::create_directory("shared");
    for (const char* name : {"BOOK.TXT", "BOOK.QVF"}) {
      fs::remove(name);
      fs::create_symlink(std::string("shared/") + name, name);
    }
    for (const auto& [name, bytes] : c.files)
      writeFile("shared/" + name, bytes);
    writeFile("BOOK.ETF", newEtf);
    const bool isNew = c.finished || readFile("shared/BOOK.QVF") == newControl;
    // The open finishes an import whose control file is staged; a staged text file alone, or a
    // backup beside both new files, waits for the next import.
    std::map<std::string, std::string> expected = everything();
    if (c.finished)
      for (const char* name : {"BOOK.bfx", ".BOOK.TXT.import", ".BOOK.QVF.import"})
        expected.erase("work/shared/" + std::string(name));
    expected["work/shared/BOOK.TXT"] = isNew ? newText : oldText;
    expected["work/shared/BOOK.QVF"] = isNew ? newControl : oldControl;

    screen = TextScreen{};
    program.document.controlFileName = "BOOK";
    keys.add("");
    EXPECT_TRUE(runToCommandLoop(Step::openDocumentByName));
    EXPECT_EQ(everything(), expected);
    EXPECT_EQ(trimmedRow(1), isNew ? "See the index." : "Old text");
    EXPECT_EQ(centredRow(25) ==
                  "An import cut off by a crash was finished: BOOK.TXT and BOOK.QVF are new.",
              c.finished);

    program.chosenFileName = "BOOK.ETF";  // the author imports again
    expected["work/shared/BOOK.TXT"] = newText;
    expected["work/shared/BOOK.QVF"] = newControl;
    expected.erase("work/shared/BOOK.bfx");
    expected.erase("work/shared/.BOOK.TXT.import");
    keys.add("");
    EXPECT_TRUE(runToCommandLoop(Step::decodeEtf));
    EXPECT_EQ(everything(), expected);
  }
}

}  // namespace
}  // namespace qv::test
