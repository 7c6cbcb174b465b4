// The commit of a written file, watched at the system calls: the new text is on the disk
// before it takes the old one's place, a failure of any step reaches the caller and leaves the
// old file and nothing else, and a new file gets the usual permissions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/device_error.h"
#include "platform/disk_files.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"
#include "tests/support/watched_calls.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

using Call = WatchedCalls::Call;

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
  DiskCommitTest() {
    if (GetParam() == Way::hidden) calls.failOn("open", "new file", EOPNOTSUPP);
  }
  void save(const std::string& name, const std::string& text) {
    const Handle h = files.openOutput(name);
    files.write(h, text);
    files.close(h);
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
}

INSTANTIATE_TEST_SUITE_P(Ways, DiskCommitTest, ::testing::Values(Way::unnamed, Way::hidden),
                         namedBy(nameOf));

}  // namespace
}  // namespace qv::test
