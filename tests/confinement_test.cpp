// Files that a document names are written, renamed or deleted only inside the current
// directory: where a name leads is decided after following every symbolic link on its way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "browser/command_loop.h"
#include "browser/links.h"
#include "document/saving.h"
#include "platform/disk_files.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct Place {
  const char* name;
  bool inside;
};

// A model of files without links: the name alone tells.
class NoLinkFiles : public DiskFiles {
 public:
  bool insideCurrentDirectory(const std::string& name) override {
    return Files::insideCurrentDirectory(name);
  }
};

TEST(Confinement, WithoutLinksTheNameAloneTells) {
  NoLinkFiles files;
  for (const Place c :
       {Place{"BOOK.TXT", true}, Place{"sub/book.txt", true}, Place{"SUB\\BOOK.TXT", true},
        Place{"..book.txt", true}, Place{"a..b", true}, Place{"sub/../book.txt", true},
        Place{"/etc/passwd", false}, Place{"\\BOOK.TXT", false}, Place{"../book.txt", false},
        Place{"..\\BOOK.TXT", false}, Place{"sub/../../x", false}, Place{"SUB\\..\\..\\X", false},
        Place{"..", false}, Place{"sub/..", false}, Place{"", false}, Place{".", false}})
    EXPECT_EQ(files.insideCurrentDirectory(c.name), c.inside) << c.name;
}

// work/ is the current directory; elsewhere/ lies beside it.
class ConfinementOnDisk : public ::testing::Test {
 protected:
  ConfinementOnDisk() {
    fs::create_directories("work/sub");
    fs::create_directory("elsewhere");
    fs::create_directory("work2");  // its name begins with this directory's
    fs::current_path("work");
    fs::create_directory_symlink("../work2", "W2");
    fs::create_directory_symlink("../elsewhere", "V.D");
    fs::create_directory_symlink(fs::absolute("../elsewhere"), "ABS");
    fs::create_directory_symlink("sub", "IN");
    fs::create_directory_symlink("..", "sub/UP");
    fs::create_symlink("LOOP", "LOOP");
    fs::create_symlink("../elsewhere/new.txt", "GONE.TXT");
    fs::create_symlink("sub/new.txt", "LATER.TXT");
    fs::create_symlink("../V.D/x.txt", "sub/CHAIN.TXT");
  }
  ~ConfinementOnDisk() override { fs::current_path(dir.path()); }

  TempDir dir;
  DiskFiles files;
};

TEST_F(ConfinementOnDisk, LinksAreFollowedToWhereTheyLead) {
  const std::string work = fs::current_path().string();
  for (const Place c : {
           Place{"BOOK.TXT", true},
           Place{"sub/book.txt", true},
           Place{"SUB\\BOOK.TXT", true},
           Place{"new/dir/x.txt", true},     // not there yet, but would be here
           Place{"V.D/notes.txt", false},    // a link to the directory beside this one
           Place{"v.d\\NOTES.TXT", false},   // found without regard to case
           Place{"ABS/notes.txt", false},    // the same by an absolute link
           Place{"IN/notes.txt", true},      // a link that stays here
           Place{"sub/UP/x.txt", true},      // out of sub/ and back into work/
           Place{"sub/UP/../x.txt", false},  // .. of the directory the link leads to
           Place{"../work/x.txt", true},     // leaves and comes back
           Place{"../work2/x.txt", false},   // a directory beside, whose name begins as this one's
           Place{"W2/x.txt", false},         // the same by a link
           Place{"LOOP", false},             // a link that leads nowhere
           Place{"GONE.TXT", false},         // a link to a file not yet made elsewhere
           Place{"LATER.TXT", true},         // a link to a file not yet made here
           Place{"sub/CHAIN.TXT", false},    // a link whose own target goes through V.D
           Place{"/etc/passwd", false},
           Place{"..", false},
           Place{".", false},
           Place{"", false},
       })
    EXPECT_EQ(files.insideCurrentDirectory(c.name), c.inside) << c.name;
  EXPECT_TRUE(files.insideCurrentDirectory(work + "/x.txt"));
  EXPECT_FALSE(files.insideCurrentDirectory(work));
}

// A document that follows a link word to another document, which lies behind a link to the
// directory beside the current one.
class LinkedDocumentTest : public ProgramTest {
 protected:
  LinkedDocumentTest() {
    fs::create_directory("work");
    fs::create_directory("elsewhere");
    writeFile("elsewhere/NOTES.QVF", notesQvf);
    writeFile("elsewhere/NOTES.TXT", crlfLines({"notes from elsewhere"}));
    fs::current_path("work");
    fs::create_directory_symlink("../elsewhere", "V.D");
    openDocument({"V.D/NOTES.QVF"}, {Link{1, 1, 13, 0}}, "HOME.TXT");
    writeFile("HOME.QVF", homeQvf);
    program.view.cursorRow = 1;
    program.view.cursorColumn = 1;
  }
  ~LinkedDocumentTest() override { fs::current_path(dir.path()); }
  std::string centredRow(int r) const {
    const std::string text = trimmedRow(r);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
  }

  std::vector<std::string> here() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::string notesQvf = crlfLines({"V.D/NOTES.TXT", "1", "0"});
  const std::string homeQvf = crlfLines({"HOME.TXT", "1", "1", "1", "1", "13", "0"});
};

TEST_F(LinkedDocumentTest, ADocumentReachedByALinkIsNotSavedOutsideThisDirectory) {
  keys.add("d");  // Disk on the linked document: the refusal waits for the space bar
  EXPECT_FALSE(runFrom(Step::jumpCommand));
  EXPECT_EQ(program.document.controlFileName, "V.D/NOTES.QVF");
  EXPECT_EQ(centredRow(10), "The file V.D/NOTES.QVF lies outside this directory.");
  EXPECT_EQ(centredRow(11), "A link led to it, so it is not saved.");
  EXPECT_EQ(centredRow(25), "Press space bar to continue.");
  EXPECT_EQ(readFile("../elsewhere/NOTES.QVF"), notesQvf);
  EXPECT_EQ(here(), (std::vector<std::string>{"HOME.QVF", "HOME.TXT", "V.D"}));

  // The page comes back; Back returns to the first document, which the user named and which
  // is saved as before.
  keys.add(" bd");
  EXPECT_FALSE(runFrom(Step::drawPage));
  EXPECT_EQ(program.document.controlFileName, "HOME.QVF");
  EXPECT_EQ(centredRow(25), "Control file saved. Save encoded text file also (Y/N)?");
  EXPECT_EQ(readFile("../elsewhere/NOTES.QVF"), notesQvf);
}

TEST_F(LinkedDocumentTest, TheEncodedTextFileIsCheckedBeforeItIsWritten) {
  // The control file may be written here, but its encoded text file is a link to elsewhere.
  fs::create_symlink("V.D/NOTES.ETF", "HOME.ETF");
  program.document.controlFileFromLink = -1;
  keys.add("y");
  try {
    diskCommand(program);
    ADD_FAILURE() << "the save went on";
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(readFile("HOME.QVF"), homeQvf);
  EXPECT_EQ(centredRow(10), "The file HOME.ETF lies outside this directory.");
  EXPECT_FALSE(fs::exists("../elsewhere/NOTES.ETF"));
  EXPECT_TRUE(fs::is_symlink("HOME.ETF"));
}

TEST_F(LinkedDocumentTest, ANameTheUserGaveIsSavedWhereItLeads) {
  program.document.controlFileName = "V.D/NOTES.QVF";
  program.document.controlFileFromLink = 0;
  keys.add("yn");  // yes, replace the links of NOTES.TXT; no encoded file
  diskCommand(program);
  EXPECT_EQ(readFile("../elsewhere/NOTES.QVF"), homeQvf);
}

}  // namespace
}  // namespace qv::test
