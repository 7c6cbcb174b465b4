// The backup transaction of the repair and the import.
#include "document/backup_replace.h"

#include <gtest/gtest.h>

#include "fuzz/memory_files.h"

namespace qv::test {
namespace {

// Copied aside (an older backup replaced), then either put back over the new contents or the
// backup dropped; the file keeps its name throughout.
TEST(BackupReplaceTest, CopyAsideThenPutBackOrDrop) {
  fuzz::MemoryFiles files;
  files.put("T.TXT", "old");
  files.put("T.BAK", "older");
  copyToBackup(files, "T.TXT", "T.BAK");
  EXPECT_EQ(*files.find("T.BAK"), "old");
  EXPECT_EQ(*files.find("T.TXT"), "old");
  files.put("T.TXT", "new");
  EXPECT_TRUE(restoreFromBackup(files, "T.TXT", "T.BAK"));
  EXPECT_EQ(*files.find("T.TXT"), "old");
  EXPECT_FALSE(files.exists("T.BAK"));
  EXPECT_TRUE(restoreFromBackup(files, "T.TXT", "T.BAK"));  // back already
  EXPECT_EQ(*files.find("T.TXT"), "old");

  copyToBackup(files, "T.TXT", "T.BAK");
  files.put("T.TXT", "new");
  dropBackup(files, "T.BAK");
  EXPECT_EQ(*files.find("T.TXT"), "new");
  EXPECT_FALSE(files.exists("T.BAK"));
  dropBackup(files, "T.BAK");  // none: nothing happens

  files.remove("T.TXT");
  EXPECT_FALSE(restoreFromBackup(files, "T.TXT", "T.BAK"));  // neither is there
}

}  // namespace
}  // namespace qv::test
