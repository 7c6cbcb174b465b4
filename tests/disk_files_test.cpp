#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <random>

#include "platform/device_error.h"
#include "platform/disk_files.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class DiskFilesTest : public ::testing::Test {
 protected:
  std::vector<std::string> allLines(const std::string& name) {
    std::vector<std::string> lines;
    const Handle h = files.openInput(name);
    while (!files.atEnd(h))
      lines.push_back(files.readLine(h));
    files.close(h);
    return lines;
  }
  int errorOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const DeviceError& e) {
      return e.number;
    }
    return 0;
  }

  TempDir dir;
  DiskFiles files;
};

TEST_F(DiskFilesTest, LineReadingRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"last line without CR", "one\r\ntwo", {"one", "two"}},
      {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
      {"an LF without CR stays in the line", "a\nb\r\n", {"a\nb"}},
      {"NUL bytes are dropped", std::string("a\0b\r\n", 5), {"ab"}},
      {"1Ah ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"1Ah at the start of a line", "one\r\n\x1Atwo\r\n", {"one"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    writeFile("t.txt", c.bytes);
    EXPECT_EQ(allLines("t.txt"), c.lines) << c.what;
  }
}

TEST_F(DiskFilesTest, ALineLongerThanTheLimitIsGivenUpEarly) {
  writeFile("t.txt", std::string("ab\0c\r\n", 6) + std::string(20 << 20, 'x') + "\r\nlast\r\n");
  const Handle h = files.openInput("t.txt");
  EXPECT_EQ(files.readLineUpTo(h, 3), "abc");  // NUL bytes do not count
  EXPECT_EQ(files.readLineUpTo(h, 4095), std::nullopt);
  EXPECT_LT(files.position(h), 1 << 20);  // the 20 MB line was not read whole
  files.close(h);
  EXPECT_EQ(files.longestName(), 4095u);
}

TEST_F(DiskFilesTest, ReadingPastTheEndFailsWith62) {
  writeFile("t.txt", "only\r\n");
  const Handle h = files.openInput("t.txt");
  EXPECT_EQ(files.readLine(h), "only");
  EXPECT_TRUE(files.atEnd(h));
  EXPECT_EQ(errorOf([&] { files.readLine(h); }), 62);
}

TEST_F(DiskFilesTest, SkippingLinesCutsThemAsTheLoaderDoes) {
  // Random text with CR LF, lone CR, lone LF, NUL, 1Ah and long lines across the 128 KB
  // buffer edges; a CR LF pair split by an edge still ends its line.
  std::mt19937 random(7);
  std::string bytes;
  static const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", "NUL", "\x1A"};
  while (bytes.size() < 600000) {
    const int kind = static_cast<int>(random() % 10);
    bytes += std::string(random() % (kind == 0 ? 140000 : 90), 'a' + static_cast<char>(kind));
    const std::size_t end = random() % 7;
    bytes += end == 5 ? std::string(1, '\0') : std::string(ends[end]);
  }
  bytes.replace((1 << 17) - 1, 2, "\r\n");
  bytes += "last line without its end";
  writeFile("t.txt", bytes);
  const std::vector<std::string> lines = cutAtCrLf(bytes);
  std::vector<std::int64_t> starts{0};
  for (const std::string& line : lines)
    starts.push_back(starts.back() + static_cast<std::int64_t>(line.size()) + 2);
  const auto count = static_cast<std::int64_t>(lines.size());
  for (std::int64_t skip : {0L, 1L, 17L, 1000L, count / 2, count - 1, count, count + 5}) {
    const Handle h = files.openBinary("t.txt");
    const std::int64_t skipped = files.skipLines(h, skip);
    EXPECT_EQ(skipped, std::min(skip, count));
    const std::int64_t expected = skip < count ? starts[static_cast<std::size_t>(skip)]
                                               : static_cast<std::int64_t>(bytes.size());
    EXPECT_EQ(files.position(h), expected) << "after " << skip;
    // In steps, as a reload from one checkpoint to the next skips.
    files.seek(h, 0);
    std::int64_t done = 0;
    while (done < std::min(skip, count))
      done += files.skipLines(h, std::min<std::int64_t>(37, skip - done));
    EXPECT_EQ(files.position(h), expected) << "in steps, after " << skip;
    files.close(h);
  }
}

TEST_F(DiskFilesTest, NamesMatchWithoutRegardToCase) {
  writeFile("guide.qvf", "old\r\n");
  std::filesystem::create_directory("Sub");
  writeFile("Sub/Note.txt", "note\r\n");
  EXPECT_EQ(allLines("GUIDE.QVF"), std::vector<std::string>{"old"});
  EXPECT_EQ(allLines("SUB\\NOTE.TXT"), std::vector<std::string>{"note"});
  EXPECT_TRUE(files.exists("Guide.Qvf"));

  const Handle h = files.openOutput("GUIDE.QVF");
  files.writeLine(h, "new");
  files.close(h);
  EXPECT_EQ(readFile("guide.qvf"), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "GUIDE.QVF") &&
               !std::filesystem::equivalent(dir.path() / "GUIDE.QVF", dir.path() / "guide.qvf"));
  EXPECT_EQ(files.list("*.QVF"), std::vector<std::string>{"guide.qvf"});
}

// The exact forms take a name as the file's own: a twin in another case is not it, and stays.
TEST_F(DiskFilesTest, ExactNamesNeverStandForATwinInAnotherCase) {
  writeFile("GUIDE.BAK", "a twin\r\n");
  writeFile(".GUIDE.TXT.import", "staged\r\n");
  EXPECT_TRUE(files.exists("guide.bak"));
  EXPECT_FALSE(files.existsExactly("guide.bak"));
  EXPECT_EQ(errorOf([&] { files.removeExactly("guide.bak"); }), 53);

  const Handle h = files.openOutputExactly("guide.bak");
  files.writeLine(h, "the backup");
  files.close(h);
  EXPECT_EQ(readFile("guide.bak"), "the backup\r\n");
  files.replaceExactly(".GUIDE.TXT.import", "guide.txt");
  EXPECT_EQ(readFile("guide.txt"), "staged\r\n");
  files.removeExactly("guide.bak");
  EXPECT_EQ(readFile("GUIDE.BAK"), "a twin\r\n");
  EXPECT_EQ(files.pathOf("GUIDE.TXT"), "guide.txt");  // the only match

  // A staged file put in the place of a name that only a twin has makes that name; the twin
  // keeps its text.
  writeFile("NOTES.TXT", "a twin\r\n");
  writeFile(".notes.txt.import", "staged\r\n");
  files.replaceExactly(".notes.txt.import", "notes.txt");
  EXPECT_EQ(readFile("notes.txt"), "staged\r\n");
  EXPECT_EQ(readFile("NOTES.TXT"), "a twin\r\n");
}

// A new file of exactly a name that is a symbolic link replaces the link and leaves what it
// leads to alone; an ordinary output file is written through it.
TEST_F(DiskFilesTest, AnExactOutputFileReplacesALinkOfItsName) {
  writeFile("target.txt", "kept\r\n");
  std::filesystem::create_symlink("target.txt", "B.BAK");
  const Handle h = files.openOutputExactly("B.BAK");
  files.writeLine(h, "new");
  files.close(h);
  EXPECT_FALSE(std::filesystem::is_symlink("B.BAK"));
  EXPECT_EQ(readFile("B.BAK"), "new\r\n");
  EXPECT_EQ(readFile("target.txt"), "kept\r\n");
}

std::vector<std::string> directoryEntries(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(DiskFilesTest, AnOutputFileReplacesTheOldOneOnlyWhenClosed) {
  writeFile("doc.qvf", "old\r\n");
  ::chmod("doc.qvf", 0640);
  Handle h = files.openOutput("DOC.QVF");
  files.writeLine(h, "new");
  EXPECT_EQ(readFile("doc.qvf"), "old\r\n");
  files.close(h);
  EXPECT_EQ(readFile("doc.qvf"), "new\r\n");
  struct stat st {};
  ::stat("doc.qvf", &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // The error trap throws unfinished outputs away: the old file stays, no stray file is left.
  h = files.openOutput("doc.qvf");
  files.writeLine(h, "half");
  files.discardAll();
  EXPECT_EQ(readFile("doc.qvf"), "new\r\n");
  EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"doc.qvf"});
  EXPECT_EQ(errorOf([&] { files.writeLine(h, "again"); }), 52);
}

// Files committed in groups: each takes its name, whole, only when its group is synced (the
// third closed here, or commitWaiting), and the error trap's discardAll throws away those
// still waiting, leaving the old file and no hidden one behind.
TEST_F(DiskFilesTest, FilesCommittedInGroupsTakeTheirNamesWholeWithTheirGroup) {
  writeFile("p1.html", "old");
  files.commitInGroups(3);
  const auto written = [&](const std::string& name, const std::string& text) {
    const Handle h = files.openOutput(name);
    files.write(h, text);
    files.close(h);
  };
  written("p1.html", "one");
  written("p2.html", "two");
  EXPECT_EQ(readFile("p1.html"), "old");
  EXPECT_FALSE(std::filesystem::exists("p2.html"));
  written("p3.html", "three");
  EXPECT_EQ(readFile("p1.html"), "one");
  EXPECT_EQ(readFile("p3.html"), "three");
  written("p4.html", "four");
  files.commitWaiting();
  EXPECT_EQ(readFile("p4.html"), "four");
  written("p1.html", "again");
  files.discardAll();
  EXPECT_EQ(readFile("p1.html"), "one");
  EXPECT_EQ(directoryEntries(dir.path()),
            (std::vector<std::string>{"p1.html", "p2.html", "p3.html", "p4.html"}));
}

TEST_F(DiskFilesTest, FailuresCarryTheTrapsNumbers) {
  writeFile("a.txt", "a\r\n");
  writeFile("b.txt", "b\r\n");
  std::filesystem::create_directory("folder");
  EXPECT_EQ(errorOf([&] { files.openInput("missing.txt"); }), 53);
  EXPECT_EQ(errorOf([&] { files.openInput("nowhere/missing.txt"); }), 76);
  EXPECT_EQ(errorOf([&] { files.openInput("a.txt/x"); }), 76);
  EXPECT_EQ(errorOf([&] { files.openInput("folder"); }), 53);  // not an ordinary file
  EXPECT_EQ(errorOf([&] { files.openInput("bad*name"); }), 64);
  EXPECT_EQ(errorOf([&] { files.openInput(std::string(5000, 'n')); }), 64);
  EXPECT_EQ(errorOf([&] { files.rename("a.txt", "B.TXT"); }), 58);
  EXPECT_EQ(errorOf([&] { files.remove("missing.txt"); }), 53);
  EXPECT_EQ(errorOf([&] { files.close(999); }), 52);
}

TEST(ErrorNumbers, ErrnoValuesMapToTheTable) {
  struct Case {
    int errnoValue;
    bool writing;
    int number;
  };
  for (const Case c : {Case{ENOENT, false, 53}, Case{EACCES, false, 75}, Case{EACCES, true, 70},
                       Case{EROFS, true, 70}, Case{ENOSPC, true, 61}, Case{EDQUOT, true, 61},
                       Case{EMFILE, false, 67}, Case{EIO, false, 57}, Case{ENXIO, false, 68},
                       Case{ETIMEDOUT, false, 24}, Case{ENOMEM, false, 7},
                       Case{ENAMETOOLONG, false, 64}, Case{EXDEV, true, 100 + EXDEV}})
    EXPECT_EQ(errorNumberFor(c.errnoValue, c.writing), c.number) << c.errnoValue;
}

TEST_F(DiskFilesTest, ListingFindsOrdinaryFilesByPattern) {
  for (const char* name : {"b.qvf", "A.QVF", "note.txt", "README", ".hidden.qvf", "a.qvf"})
    writeFile(name, "");
  std::filesystem::create_directory("dir.qvf");
  EXPECT_EQ(files.list("*.QVF"), (std::vector<std::string>{"A.QVF", "a.qvf", "b.qvf"}));
  // Sorted without regard to case, as a listing on the PC was.
  EXPECT_EQ(files.list("*.*"),
            (std::vector<std::string>{"A.QVF", "a.qvf", "b.qvf", "note.txt", "README"}));
}

// Names typed on the screen are code page 437; the file system's are UTF-8.
TEST_F(DiskFilesTest, ATypedCodePageNameFindsItsUtf8FileAndANewOneIsWrittenInUtf8) {
  writeFile("r\u00e9sum\u00e9.txt", "text\r\n");
  EXPECT_EQ(allLines("R\x82SUM\x82.TXT"), std::vector<std::string>{"text"});
  const Handle h = files.openOutput("r\x82sum\x82.QVF");
  files.writeLine(h, "r\x82sum\x82.txt");
  files.close(h);
  EXPECT_EQ(readFile("r\u00e9sum\u00e9.QVF"), "r\x82sum\x82.txt\r\n");
  writeFile("caf\xe9.txt", "latin\r\n");  // a name that is not UTF-8 is found as it is
  EXPECT_EQ(allLines("caf\xe9.txt"), std::vector<std::string>{"latin"});
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A save that a crash interrupts leaves nothing behind: the new file has no name until it is
// committed, and a name left by an older crash is cleared by the next save of that file.
TEST_F(DiskFilesTest, AnOutputFileHasNoNameUntilItIsCommitted) {
  writeFile("BOOK.QVF", "old\r\n");
  const Handle h = files.openOutput("BOOK.QVF");
  files.write(h, std::string(300000, 'x'));  // more than one buffer: bytes reach the disk
  EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"BOOK.QVF"});
  files.close(h);
  EXPECT_EQ(readFile("BOOK.QVF").size(), 300000u);
  EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"BOOK.QVF"});
}

TEST_F(DiskFilesTest, AKilledSaveLeavesNoTemporaryFile) {
  writeFile("BOOK.QVF", "old\r\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DiskFiles own;
    const Handle h = own.openOutput("BOOK.QVF");
    own.write(h, std::string(300000, 'x'));
    (void)!::write(ready[1], "r", 1);
    for (;;)
      ::pause();
  }
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(readFile("BOOK.QVF"), "old\r\n");
  EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"BOOK.QVF"});
}

TEST_F(DiskFilesTest, TheNextSaveRemovesWhatAnOlderCrashLeftOfThatFile) {
  writeFile("BOOK.QVF", "old\r\n");
  for (const char* name : {".BOOK.QVF.a1B2c3", ".BOOK.QVF.zzzzzz", ".OTHER.QVF.a1B2c3",
                           ".BOOK.QVF.notes", ".BOOK.QVF.a1B2c3d", "BOOK.QVF.a1B2c3"})
    writeFile(name, "left\r\n");
  const Handle h = files.openOutput("book.qvf");
  files.writeLine(h, "new");
  files.close(h);
  EXPECT_EQ(readFile("BOOK.QVF"), "new\r\n");
  EXPECT_EQ(directoryEntries(dir.path()),
            (std::vector<std::string>{".BOOK.QVF.a1B2c3d", ".BOOK.QVF.notes", ".OTHER.QVF.a1B2c3",
                                      "BOOK.QVF", "BOOK.QVF.a1B2c3"}));
}

// While files are committed in groups, a name given in another case is still the file of that
// name, and one that several files match in other cases is still refused: the directory's
// listing made for the grouping answers for it.
TEST_F(DiskFilesTest, GroupedFilesAreFoundInOtherCasesAsAlways) {
  writeFile("PAGE.HTML", "old");
  writeFile("Two.html", "a");
  writeFile("TWO.html", "b");
  files.commitInGroups(2);
  for (const char* name : {"page.html", "new.html", "Page.Html"}) {
    const Handle h = files.openOutput(name);
    files.write(h, name);
    files.close(h);
  }
  EXPECT_EQ(errorOf([&] { files.openOutput("two.html"); }), ErrorNumber::ambiguousName);
  files.commitWaiting();
  EXPECT_EQ(readFile("PAGE.HTML"), "Page.Html");
  EXPECT_EQ(directoryEntries(dir.path()),
            (std::vector<std::string>{"PAGE.HTML", "TWO.html", "Two.html", "new.html"}));
}

// A name in code page 437 (as typed on the screen or given by a document) is the file of its
// name in UTF-8, or of its own bytes where a file has them: committed alone or in groups, the
// file written, renamed into place and looked up in other cases is the same one, and no
// hidden file is left beside it.
TEST_F(DiskFilesTest, NamesInCodePage437AreTheSameFilesWhetherGroupedOrNot) {
  struct Case {
    const char* name;
    const char* written;  // the entry that holds the new bytes
  };
  const Case cases[] = {
      {"caf\x82.txt", "CAF\xC3\xA9.TXT"},                     // there in UTF-8, in other case
      {"NEU\x81.TXT", "NEU\xC3\xBC.TXT"},                     // new: made in UTF-8
      {"RAW\x82.TXT", "RAW\x82.TXT"},                         // there in its own bytes
      {"\x84rger\\x\x94.txt", "\xC3\xA4RGER/X\xC3\xB6.TXT"},  // a directory of the name too
  };
  for (const std::size_t group : {std::size_t{0}, std::size_t{2}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in groups of " + std::to_string(group));
      const TempDir own(memoryPlace());
      std::filesystem::create_directory("\xC3\xA4RGER");
      writeFile("CAF\xC3\xA9.TXT", "old");
      writeFile("RAW\x82.TXT", "old");
      writeFile("\xC3\xA4RGER/X\xC3\xB6.TXT", "old");
      std::map<std::string, std::string> expected = treeOf(".");
      expected[c.written] = "new";
      DiskFiles disk;
      disk.commitInGroups(group);
      const Handle h = disk.openOutput(c.name);
      disk.write(h, "new");
      disk.close(h);
      disk.commitWaiting();
      EXPECT_EQ(treeOf("."), expected);
    }
  }
}

// While files are committed in groups the directory is listed for leftovers once: each file
// opened later in the group still has its own leftovers removed, and only its own.
TEST_F(DiskFilesTest, GroupedFilesRemoveWhatAnOlderCrashLeftOfEachOfThem) {
  for (const char* name : {".p1.html.a1B2c3", ".p2.html.zzzzzz", ".p2.html.Q9q9q9",
                           ".p3.html.a1B2c3", ".p9.html.a1B2c3", ".p2.html.notes"})
    writeFile(name, "left");
  files.commitInGroups(2);
  for (const char* name : {"p1.html", "p2.html", "p3.html"}) {
    const Handle h = files.openOutput(name);
    files.write(h, name);
    files.close(h);
  }
  files.commitWaiting();
  EXPECT_EQ(directoryEntries(dir.path()),
            (std::vector<std::string>{".p2.html.notes", ".p9.html.a1B2c3", "p1.html", "p2.html",
                                      "p3.html"}));
  EXPECT_EQ(readFile("p3.html"), "p3.html");
}

// A name that is a symbolic link is written through it: the file it leads to (through every
// link of a chain) is replaced, by a new file made in that file's own directory, and the link
// stays as it was, so whatever else shares that file sees the new contents. Both ways of
// committing do it.
TEST_F(DiskFilesTest, AnOutputFileThatIsASymbolicLinkReplacesTheFileItLeadsTo) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::size_t group;
  };
  for (const Case c :
       {Case{"BOOK.QVF", 0}, Case{"book.qvf", 0}, Case{"CHAIN.QVF", 0}, Case{"BOOK.QVF", 2}}) {
    SCOPED_TRACE(std::string(c.name) + " in groups of " + std::to_string(c.group));
    const TempDir own;
    fs::create_directory("shared");
    writeFile("shared/BOOK.QVF", "old\r\n");
    ::chmod("shared/BOOK.QVF", 0640);
    writeFile("shared/OTHER.QVF", "other\r\n");
    writeFile("NOTES.QVF", "notes\r\n");
    fs::create_symlink("shared/BOOK.QVF", "BOOK.QVF");
    fs::create_symlink("BOOK.QVF", "CHAIN.QVF");
    std::map<std::string, std::string> expected = treeOf(".");
    expected["shared/BOOK.QVF"] = "new\r\n";

    DiskFiles disk;
    disk.commitInGroups(c.group);
    const Handle h = disk.openOutput(c.name);
    disk.writeLine(h, "new");
    disk.close(h);
    disk.commitWaiting();
    EXPECT_EQ(treeOf("."), expected);  // nothing else changed, and no file was left beside
    struct stat st {};
    ::stat("shared/BOOK.QVF", &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

// A link that leads to no file (to nothing, round in a circle, to a directory) is not written
// through, nor replaced: the open fails and nothing changes.
TEST_F(DiskFilesTest, AnOutputFileThatIsALinkToNoFileIsNotWritten) {
  namespace fs = std::filesystem;
  fs::create_directory("sub");
  fs::create_symlink("missing.qvf", "GONE.QVF");
  fs::create_symlink("LOOP.QVF", "LOOP.QVF");
  fs::create_symlink("sub", "DIR.QVF");
  const std::map<std::string, std::string> before = treeOf(".");
  for (const char* name : {"GONE.QVF", "LOOP.QVF", "DIR.QVF"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(errorOf([&] { files.close(files.openOutput(name)); }), 0);
    EXPECT_EQ(treeOf("."), before);
  }
}

TEST_F(DiskFilesTest, SymbolicLinksAreToldByWhereTheyLead) {
  namespace fs = std::filesystem;
  fs::create_directory("sub");
  writeFile("sub/BOOK.QVF", "x");
  writeFile("PLAIN.QVF", "x");
  fs::create_symlink("sub/BOOK.QVF", "BOOK.QVF");
  fs::create_symlink("missing.qvf", "GONE.QVF");
  fs::create_symlink("LOOP.QVF", "LOOP.QVF");
  fs::create_symlink("sub", "DIR.QVF");
  struct Case {
    const char* name;
    SymbolicLink link;
  };
  for (const Case c :
       {Case{"PLAIN.QVF", SymbolicLink::none}, Case{"NEW.QVF", SymbolicLink::none},
        Case{"BOOK.QVF", SymbolicLink::toFile}, Case{"book.qvf", SymbolicLink::toFile},
        Case{"GONE.QVF", SymbolicLink::toNothing}, Case{"LOOP.QVF", SymbolicLink::toNothing},
        Case{"DIR.QVF", SymbolicLink::toNothing}})
    EXPECT_EQ(files.symbolicLinkOf(c.name), c.link) << c.name;
}

}  // namespace
}  // namespace qv::test
