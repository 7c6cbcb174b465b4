// The names of a document's files: one base for every name formed from a file's name, its
// directory kept.
#include <gtest/gtest.h>

#include "document/file_names.h"

namespace qv::test {
namespace {

// Derived names replace only the last extension of the last path component and keep the letter
// case. A dot in a directory name or at the start of a file name begins no extension, so
// "v1.0/README" and ".profile" are their own bases.
TEST(FileNames, EveryNameIsFormedFromTheBaseWithItsDirectory) {
  struct Case {
    const char* name;
    const char* base;
    const char* control;
    const char* backup;
  };
  const Case cases[] = {
      {"GUIDE.TXT", "GUIDE", "GUIDE.QVF", "GUIDE.BAK"},
      {"notes.txt", "notes", "notes.QVF", "notes.BAK"},
      {"notes.v2.txt", "notes.v2", "notes.v2.QVF", "notes.v2.BAK"},  // not notes.QVF
      {"./notes.txt", "./notes", "./notes.QVF", "./notes.BAK"},      // not the hidden .QVF
      {"sub/a.b.txt", "sub/a.b", "sub/a.b.QVF", "sub/a.b.BAK"},
      {"archive.tar.gz", "archive.tar", "archive.tar.QVF", "archive.tar.BAK"},
      {"README", "README", "README.QVF", "README.BAK"},
      {".profile", ".profile", ".profile.QVF", ".profile.BAK"},
      {"v1.0/README", "v1.0/README", "v1.0/README.QVF", "v1.0/README.BAK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(baseOfName(c.name), c.base);
    EXPECT_EQ(controlFileNameForText(c.name), c.control);
    EXPECT_EQ(repairBackupNameOf(c.name), c.backup);
    // The base is compared first, so a wrong base shows up as such before the names built on it
    // fail too.
    EXPECT_EQ(encodedFileNameForText(c.name), std::string(c.base) + ".ETF");
    EXPECT_EQ(importBackupNameOf(c.name), std::string(c.base) + ".bfx");
  }
  // A staged name keeps the extension, so BOOK.TXT and BOOK.ETF would not share one; the added dot
  // goes after the directory.
  EXPECT_EQ(stagedNameOf("sub/BOOK.TXT"), "sub/.BOOK.TXT.import");
}

TEST(FileNames, TheQvfRuleOfTheCommandLineReadsOnlyTheLastComponent) {
  struct Case {
    const char* given;
    // Empty when the given name is empty or ends in an extension other than .QVF; otherwise in
    // capitals, directory included.
    std::optional<std::string> document;
  };
  const Case cases[] = {
      {"guide", "GUIDE"},
      {"GUIDE.QVF", "GUIDE"},
      {"notes.v2.qvf", "NOTES.V2"},
      {"notes.v2", std::nullopt},  // another extension: the menu
      {"GUIDE.TXT", std::nullopt},
      {"./GUIDE", "./GUIDE"},
      {"../docs.old/GUIDE", "../DOCS.OLD/GUIDE"},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(documentNameOf(c.given), c.document) << c.given;
  EXPECT_EQ(controlFileNameOf("guide"), "GUIDE.QVF");
  // Only ".etf" is dropped here, so the inner ".v2" survives, although "notes.v2" alone names no
  // document above.
  EXPECT_EQ(controlFileNameForEncoded("notes.v2.etf"), "NOTES.V2.QVF");
  EXPECT_EQ(encodedFileNameOf("NOTES.V2.QVF"), "NOTES.V2.ETF");
}

}  // namespace
}  // namespace qv::test
