// The backup transaction of the repair and the import.
#include "document/backup_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "fuzz/memory_files.h"
#include "platform/disk_files.h"
#include "tests/support/model_platform.h"
#include "tests/support/watched_calls.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Copied aside (an older backup replaced), then either put back over the new contents or the
// backup dropped; the file keeps its name throughout.
TEST(BackupReplaceTest, CopyAsideThenPutBackOrDrop) {
  fuzz::MemoryFiles files;
  files.put("T.TXT", "old");
  files.put("T.BAK", "older");
  keepInBackup(files, "T.TXT", "T.BAK");
  EXPECT_EQ(*files.find("T.BAK"), "old");
  EXPECT_EQ(*files.find("T.TXT"), "old");
  files.put("T.TXT", "new");
  EXPECT_TRUE(restoreFromBackup(files, "T.TXT", "T.BAK"));
  EXPECT_EQ(*files.find("T.TXT"), "old");
  EXPECT_FALSE(files.exists("T.BAK"));
  EXPECT_TRUE(restoreFromBackup(files, "T.TXT", "T.BAK"));  // back already
  EXPECT_EQ(*files.find("T.TXT"), "old");

  keepInBackup(files, "T.TXT", "T.BAK");
  files.put("T.TXT", "new");
  dropBackup(files, "T.BAK");
  EXPECT_EQ(*files.find("T.TXT"), "new");
  EXPECT_FALSE(files.exists("T.BAK"));
  dropBackup(files, "T.BAK");  // none: nothing happens

  files.remove("T.TXT");
  EXPECT_FALSE(restoreFromBackup(files, "T.TXT", "T.BAK"));  // neither is there
}

std::uint64_t inodeOf(const char* path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path, &st), 0) << path;
  return st.st_ino;
}

// On disk the backup is a second name of the old file where the file system gives one, and a
// copy where it does not (the link refused as vfat, another file system, a file with all the
// names it may have, or a file that only its owner may link refuse it). Either way, once the
// text has been replaced by a new file as the repair and the import replace it (by a commit,
// or by a staged file put over it), the backup holds the old bytes and the text the new ones;
// an older backup of that name is replaced whole, a symbolic one as well, and nothing else is
// left in the directory.
TEST(BackupReplaceTest, OnDiskTheBackupIsALinkOrElseACopyAndHoldsTheOldBytes) {
  struct Case {
    const char* what;
    int refusal;  // the errno of linkat; 0: the link is made
  };
  const Case cases[] = {
      {"linked", 0},
      {"another file system", EXDEV},
      {"a file system without links", EPERM},
      {"as many names as it may have", EMLINK},
      {"links not supported", EOPNOTSUPP},
  };
  for (const Case& c : cases) {
    for (const bool staged : {false, true}) {
      for (const bool olderIsALink : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (staged ? ", staged" : ", committed") +
                     (olderIsALink ? ", older backup a link" : ""));
        TempDir dir{memoryPlace()};
        WatchedCalls calls;
        // A file system that refuses links makes no file without a name either (vfat): the
        // copy is committed as a hidden file.
        if (c.refusal) {
          calls.failOn("linkat", "", c.refusal, 1, 1 << 30);
          calls.failOn("open", "new file", EOPNOTSUPP, 1, 1 << 30);
        }
        DiskFiles files{calls};
        writeFile("T.TXT", "old text\r\n");
        writeFile("t.bak", "a twin in another case\r\n");
        if (olderIsALink)
          fs::create_symlink("t.bak", "T.BAK");
        else
          writeFile("T.BAK", "an older backup\r\n");
        const std::uint64_t old = inodeOf("T.TXT");

        keepInBackup(files, "T.TXT", "T.BAK");
        EXPECT_EQ(fs::symlink_status("T.BAK").type(), fs::file_type::regular);
        EXPECT_EQ(inodeOf("T.BAK") == old, c.refusal == 0) << "a link where one can be made";
        EXPECT_EQ(readFile("T.BAK"), "old text\r\n");

        const Handle h = files.openOutputExactly(staged ? ".T.TXT.import" : "T.TXT");
        files.write(h, "new text\r\n");
        files.close(h);
        if (staged) files.replaceExactly(".T.TXT.import", "T.TXT");
        EXPECT_EQ(readFile("T.TXT"), "new text\r\n");
        EXPECT_EQ(readFile("T.BAK"), "old text\r\n");
        EXPECT_EQ(readFile("t.bak"), "a twin in another case\r\n");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator("."))
          names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"T.BAK", "T.TXT", "t.bak"}));
      }
    }
  }
}

// The new name lasts through a power cut: the link is made under a hidden name, renamed over
// the backup and the directory synced. A failure that is no refusal (an I/O error) reaches the
// caller, and leaves the older backup and no hidden name behind.
TEST(BackupReplaceTest, TheLinkIsRenamedIntoPlaceAndSyncedAndItsFailuresReported) {
  TempDir dir{memoryPlace()};
  WatchedCalls calls;
  DiskFiles files{calls};
  writeFile("T.TXT", "old text\r\n");
  writeFile("T.BAK", "an older backup\r\n");
  keepInBackup(files, "T.TXT", "T.BAK");
  using Call = WatchedCalls::Call;
  EXPECT_EQ(calls.only({"linkat", "rename", "fsync"}),
            (std::vector<Call>{{"linkat", ".T.BAK.XXXXXX"},
                               {"rename", ".T.BAK.XXXXXX -> T.BAK"},
                               {"fsync", "directory ."}}));
  EXPECT_EQ(calls.only({"open", "read", "write"}).size(), 1u) << "only the directory is opened";

  struct Fault {
    const char* call;
    int error;
  };
  for (const Fault& f : {Fault{"linkat", EIO}, Fault{"rename", EIO}, Fault{"linkat", ENOSPC}}) {
    SCOPED_TRACE(std::string(f.call) + " fails with " + std::to_string(f.error));
    fs::remove("T.BAK");  // a second name of the text: written in place, it would change both
    writeFile("T.BAK", "an older backup\r\n");
    calls.failOn(f.call, "", f.error);
    EXPECT_THROW(keepInBackup(files, "T.TXT", "T.BAK"), DeviceError);
    calls.clearFaults();
    EXPECT_EQ(readFile("T.BAK"), "an older backup\r\n");
    EXPECT_EQ(readFile("T.TXT"), "old text\r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"T.BAK", "T.TXT"}));
  }
}

// A text file that is a symbolic link (the repair writes through one): the backup is a file of
// its own beside it, holding the bytes of the file the link leads to, not a link. A text file
// with another name already is copied too: whatever writes it in place under that name leaves
// the backup as it was.
TEST(BackupReplaceTest, ASymbolicLinkOrAFileWithOtherNamesIsCopied) {
  {
    TempDir dir{memoryPlace()};
    DiskFiles files;
    writeFile("T.TXT", "old text\r\n");
    fs::create_hard_link("T.TXT", "OTHER.TXT");
    keepInBackup(files, "T.TXT", "T.BAK");
    EXPECT_NE(inodeOf("T.BAK"), inodeOf("T.TXT"));
    writeFile("OTHER.TXT", "written in place\r\n");
    EXPECT_EQ(readFile("T.BAK"), "old text\r\n");
  }
  TempDir dir{memoryPlace()};
  DiskFiles files;
  fs::create_directory("real");
  writeFile("real/BOOK.TXT", "old text\r\n");
  fs::create_symlink("real/BOOK.TXT", "T.TXT");
  keepInBackup(files, "T.TXT", "T.BAK");
  EXPECT_EQ(fs::symlink_status("T.BAK").type(), fs::file_type::regular);
  EXPECT_NE(inodeOf("T.BAK"), inodeOf("real/BOOK.TXT"));
  const Handle h = files.openOutput("T.TXT");  // written through the link
  files.write(h, "new text\r\n");
  files.close(h);
  EXPECT_EQ(fs::symlink_status("T.TXT").type(), fs::file_type::symlink);
  EXPECT_EQ(readFile("real/BOOK.TXT"), "new text\r\n");
  EXPECT_EQ(readFile("T.BAK"), "old text\r\n");
}

}  // namespace
}  // namespace qv::test
