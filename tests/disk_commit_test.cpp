// The commit of a written file, watched at the system calls: the new text is on the disk
// before it takes the old one's place, a failure of any step reaches the caller and leaves the
// old file and nothing else, and a new file gets the usual permissions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/device_error.h"
#include "platform/disk_files.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"
#include "tests/support/watched_calls.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

using Call = WatchedCalls::Call;
constexpr int always = 1 << 30;  // every call from the first chosen on

// The two ways of making the new file: without a name (O_TMPFILE), and, where the file system
// cannot do that, as a hidden file from the start.
enum class Way { unnamed, hidden };

const char* nameOf(Way way) {
  return way == Way::unnamed ? "without a name" : "as a hidden file";
}

void PrintTo(Way way, std::ostream* out) {
  *out << nameOf(way);
}

class DiskCommitTest : public ::testing::TestWithParam<Way> {
 protected:
  DiskCommitTest() { chooseTheWay(); }
  // Where the new file is to be a hidden file from the start, the file system cannot make one
  // without a name.
  void chooseTheWay() {
    if (GetParam() == Way::hidden) calls.failOn("open", "new file", EOPNOTSUPP, 1, always);
  }
  void save(const std::string& name, const std::string& text) {
    const Handle h = files.openOutput(name);
    files.write(h, text);
    files.close(h);
  }
  static int errorOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const DeviceError& e) {
      return e.number;
    }
    return 0;
  }
  static std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir{memoryPlace()};
  WatchedCalls calls;
  DiskFiles files{calls};
};

TEST_P(DiskCommitTest, TheNewTextIsSyncedBeforeItTakesTheOldOnesPlaceAndTheDirectoryAfter) {
  writeFile("BOOK.QVF", "old\r\n");
  save("book.qvf", "new\r\n");
  EXPECT_EQ(readFile("BOOK.QVF"), "new\r\n");
  std::vector<Call> commit = {{"fsync", "new file"},
                              {"linkat", ".BOOK.QVF.XXXXXX"},
                              {"rename", ".BOOK.QVF.XXXXXX -> BOOK.QVF"},
                              {"fsync", "directory ."}};
  if (GetParam() == Way::hidden) commit.erase(commit.begin() + 1);  // it had its name already
  EXPECT_EQ(calls.only({"fsync", "syncfs", "linkat", "rename"}), commit);

  // Files committed in groups: the file system is synced once, before any of them is renamed.
  calls.log.clear();
  files.commitInGroups(2);
  save("A.HTM", "a");
  save("B.HTM", "b");
  std::vector<Call> group = {{"linkat", ".A.HTM.XXXXXX"},
                             {"linkat", ".B.HTM.XXXXXX"},
                             {"syncfs", "directory ."},
                             {"rename", ".A.HTM.XXXXXX -> A.HTM"},
                             {"rename", ".B.HTM.XXXXXX -> B.HTM"},
                             {"fsync", "directory ."}};
  if (GetParam() == Way::hidden) group.erase(group.begin(), group.begin() + 2);
  EXPECT_EQ(calls.only({"fsync", "syncfs", "linkat", "rename"}), group);
  EXPECT_EQ(readFile("B.HTM"), "b");

  // While other programs have much to write, which a syncfs would wait for, each file of a
  // group is synced on its own, and all of them before any takes its name.
  calls.log.clear();
  calls.dirty = 64 << 20;
  save("C.HTM", "c");
  save("D.HTM", "d");
  std::vector<Call> busy = {{"linkat", ".C.HTM.XXXXXX"},
                            {"linkat", ".D.HTM.XXXXXX"},
                            {"fsync", "new file"},
                            {"fsync", "new file"},
                            {"rename", ".C.HTM.XXXXXX -> C.HTM"},
                            {"rename", ".D.HTM.XXXXXX -> D.HTM"},
                            {"fsync", "directory ."}};
  if (GetParam() == Way::hidden) busy.erase(busy.begin(), busy.begin() + 2);
  EXPECT_EQ(calls.only({"fsync", "syncfs", "linkat", "rename"}), busy);
  EXPECT_EQ(readFile("C.HTM"), "c");
  EXPECT_EQ(readFile("D.HTM"), "d");
}

// A group whose sync fails, in either way, gives none of its files a name and leaves no
// temporary file; the error reaches the caller.
TEST_P(DiskCommitTest, AGroupWhoseSyncFailsLeavesNoneOfItsFiles) {
  struct Failure {
    const char* what;
    std::int64_t dirty;
    Call call;
    int nth;
  };
  const Failure failures[] = {
      {"the syncfs", 0, {"syncfs", "directory ."}, 1},
      {"the first file's own sync", 64 << 20, {"fsync", "new file"}, 1},
      {"the second file's own sync", 64 << 20, {"fsync", "new file"}, 2},
      {"the close after the syncs", 64 << 20, {"close", "new file"}, 2},
  };
  writeFile("OLD.HTM", "old");
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    calls.dirty = f.dirty;
    files.commitInGroups(2);
    calls.failOn(f.call.name, f.call.what, EIO, f.nth);
    save("A.HTM", "a");
    EXPECT_EQ(errorOf([&] { save("OLD.HTM", "new"); }), ErrorNumber::deviceIoError);
    EXPECT_EQ(entries(), std::vector<std::string>{"OLD.HTM"});
    EXPECT_EQ(readFile("OLD.HTM"), "old");
    calls.clearFaults();
    chooseTheWay();
    files.commitInGroups(0);
  }
}

// Files that become one change together (an import's staged files and its backup): each file's
// bytes are synced before it takes its name, and the names of one directory last with one sync
// of it, made when the change asks for it; one that fails stays held for a second try, and a
// change thrown away drops the syncs it held.
TEST_P(DiskCommitTest, HeldDirectorySyncsAreMadeOnceForEachDirectoryWhenAskedFor) {
  fs::create_directory("SUB");
  writeFile("OLD.TXT", "old\r\n");
  files.holdDirectorySyncs();
  save("A.TXT", "a");
  save("SUB/B.TXT", "b");
  ASSERT_TRUE(files.linkExactly("OLD.TXT", "OLD.BAK"));
  files.replaceExactly("A.TXT", "C.TXT");
  const auto syncs = [&] {
    std::vector<Call> found;
    for (const Call& c : calls.only({"fsync"}))
      if (c.what != "new file") found.push_back(c);
    return found;
  };
  EXPECT_EQ(calls.only({"fsync"}).size(), 2u);  // the bytes of A.TXT and SUB/B.TXT
  EXPECT_TRUE(syncs().empty());
  calls.failOn("fsync", "directory SUB", EIO);
  EXPECT_EQ(errorOf([&] { files.syncHeldDirectories(); }), ErrorNumber::deviceIoError);
  files.syncHeldDirectories();
  EXPECT_EQ(syncs(),
            (std::vector<Call>{
                {"fsync", "directory ."}, {"fsync", "directory SUB"}, {"fsync", "directory SUB"}}));
  EXPECT_EQ(readFile("C.TXT"), "a");
  EXPECT_EQ(readFile("OLD.BAK"), "old\r\n");

  // No longer held: each name lasts at once again; a change thrown away holds nothing more.
  calls.log.clear();
  save("D.TXT", "d");
  EXPECT_EQ(syncs(), (std::vector<Call>{{"fsync", "directory ."}}));
  files.holdDirectorySyncs();
  save("E.TXT", "e");
  files.discardAll();
  calls.log.clear();
  files.syncHeldDirectories();
  save("F.TXT", "f");
  EXPECT_EQ(syncs(), (std::vector<Call>{{"fsync", "directory ."}}));
}

// Each step of a save failing in turn: the failure reaches the caller with the trap's number,
// and the temporary file is gone. Up to the rename the old text stays; a failed sync of the
// directory after it comes too late to keep the old text, but the save is not reported done.
TEST_P(DiskCommitTest, AFailedStepOfTheCommitReachesTheCallerAndLeavesNoTemporaryFile) {
  struct Failure {
    const char* what;
    Call call;
    int error;
    int number;
    bool newTextInPlace;
  };
  const Failure failures[] = {
      {"a write", {"write", "new file"}, ENOSPC, ErrorNumber::diskFull, false},
      {"the new file's sync", {"fsync", "new file"}, EIO, ErrorNumber::deviceIoError, false},
      {"its hidden name", {"linkat", ".BOOK.QVF.XXXXXX"}, ENOSPC, ErrorNumber::diskFull, false},
      {"its close", {"close", "new file"}, EIO, ErrorNumber::deviceIoError, false},
      {"the rename",
       {"rename", ".BOOK.QVF.XXXXXX -> BOOK.QVF"},
       EIO,
       ErrorNumber::deviceIoError,
       false},
      {"the rename, read-only",
       {"rename", ".BOOK.QVF.XXXXXX -> BOOK.QVF"},
       EROFS,
       ErrorNumber::diskWriteProtected,
       false},
      {"the directory's sync", {"fsync", "directory ."}, EIO, ErrorNumber::deviceIoError, true},
  };
  for (const Failure& f : failures) {
    if (GetParam() == Way::hidden && f.call.name == "linkat") continue;  // named from the start
    SCOPED_TRACE(f.what);
    writeFile("BOOK.QVF", "old\r\n");
    calls.failOn(f.call.name, f.call.what, f.error, 1, always);  // linkat tries two ways
    EXPECT_EQ(errorOf([&] { save("BOOK.QVF", "new\r\n"); }), f.number);
    EXPECT_EQ(readFile("BOOK.QVF"), f.newTextInPlace ? "new\r\n" : "old\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"BOOK.QVF"});
    calls.clearFaults();
    chooseTheWay();
  }
}

// Every way a file takes its place syncs the directory after it, and says so when that fails.
TEST_P(DiskCommitTest, AFailedSyncOfTheDirectoryIsReported) {
  writeFile("OLD.TXT", "old\r\n");
  calls.failOn("fsync", "directory .", EIO, 1, always);
  EXPECT_EQ(errorOf([&] { files.replace("OLD.TXT", "BOOK.TXT"); }), ErrorNumber::deviceIoError);
  EXPECT_EQ(readFile("BOOK.TXT"), "old\r\n");
  files.commitInGroups(2);
  save("A.HTM", "a");
  EXPECT_EQ(errorOf([&] { save("B.HTM", "b"); }), ErrorNumber::deviceIoError);
  EXPECT_EQ(entries(), (std::vector<std::string>{"A.HTM", "B.HTM", "BOOK.TXT"}));
}

// A new file has the permissions the umask leaves of 0666, as files that programs make have;
// a file that is replaced keeps its own.
TEST_P(DiskCommitTest, ANewFileHasTheUsualPermissionsAndAnOldOneKeepsItsOwn) {
  const auto modeOf = [](const char* name) {
    struct stat st {};
    ::stat(name, &st);
    return st.st_mode & 07777;
  };
  const ::mode_t before = ::umask(0);
  for (const ::mode_t mask : {022, 002, 077, 027}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    fs::remove("NEW.QVF");
    save("NEW.QVF", "text\r\n");
    EXPECT_EQ(modeOf("NEW.QVF"), 0666u & ~mask);
  }
  ::umask(022);
  for (const ::mode_t mode : {0600, 0640, 0664, 0755}) {
    SCOPED_TRACE(mode);
    ::chmod("NEW.QVF", mode);
    save("NEW.QVF", "again\r\n");
    EXPECT_EQ(modeOf("NEW.QVF"), mode);
  }
  ::umask(before);
}

INSTANTIATE_TEST_SUITE_P(Ways, DiskCommitTest, ::testing::Values(Way::unnamed, Way::hidden),
                         namedBy(nameOf));

}  // namespace
}  // namespace qv::test
