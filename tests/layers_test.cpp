// The subsystems call down, never up: a lower one does not include the headers of a higher
// one. The platform knows nothing of the system, and the document model nothing of the browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Calls visit(file, line number, line) for every line of every source file under `directory`.
template <typename Visit>
void forEachSourceLine(const char* directory, Visit visit) {
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(QV_SOURCE_DIR) / directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      visit(entry.path().string(), number, line);
  }
}

// The subsystems of the program itself, above the platform.
constexpr const char* systemDirectories[] = {"app",     "shell",    "document",
                                             "browser", "pictures", "publish"};

TEST(LayersTest, NoSubsystemIncludesAHigherOne) {
  struct Rule {
    const char* directory;
    std::vector<std::string> higher;
  };
  const Rule rules[] = {
      {"platform", {"shell/", "document/", "browser/", "pictures/"}},
      {"document", {"browser/"}},
      {"pictures", {"browser/", "document/"}},
  };
  for (const Rule& rule : rules) {
    forEachSourceLine(rule.directory,
                      [&](const std::string& file, int number, const std::string& line) {
                        for (const std::string& higher : rule.higher)
                          EXPECT_FALSE(line.starts_with("#include \"" + higher))
                              << file << ":" << number << " " << line;
                      });
  }
}

// The disk and the loading of libraries are the platform's: above it, files are reached only
// through `Files` and libraries only through `SharedLibrary`.
TEST(LayersTest, OnlyThePlatformIncludesTheSystemsHeadersOfTheDiskAndOfLoading) {
  const std::vector<std::string> systemHeaders = {
      "<dirent.h>",   "<fcntl.h>", "<unistd.h>", "<sys/stat.h>", "<sys/types.h>",
      "<fnmatch.h>",  "<glob.h>",  "<ftw.h>",    "<dlfcn.h>",    "<sys/mman.h>",
      "<filesystem>", "<fstream>", "<stdio.h>"};
  for (const char* directory : systemDirectories) {
    forEachSourceLine(directory, [&](const std::string& file, int number, const std::string& line) {
      for (const std::string& header : systemHeaders)
        EXPECT_FALSE(line.starts_with("#include " + header))
            << file << ":" << number << " " << line;
    });
  }
}

// The checker and the export walk documents through the file services they are given, so the
// walk runs the same on the model files as on the disk.
TEST(LayersTest, PublishReachesTheDiskOnlyThroughFiles) {
  const std::vector<std::string> diskHeaders = {"platform/disk_files.h", "platform/directories.h",
                                                "platform/shell_interpreter.h",
                                                "platform/name_resolver.h", "platform/terminal/"};
  forEachSourceLine("publish", [&](const std::string& file, int number, const std::string& line) {
    for (const std::string& header : diskHeaders)
      EXPECT_FALSE(line.starts_with("#include \"" + header))
          << file << ":" << number << " " << line;
    EXPECT_EQ(line.find("DiskFiles"), std::string::npos) << file << ":" << number << " " << line;
  });
}

// The byte rules of the text (platform/text/) stand on nothing of the project: each of their
// files includes the others of the folder, the C++ standard library and, for the wide
// kernels, the compiler's intrinsics and its CPUID header, and nothing else.
TEST(LayersTest, TheByteRulesIncludeOnlyTheStandardLibrary) {
  const std::set<std::string> standard = {
      "algorithm",   "array",       "bit",        "cerrno",           "climits", "cstddef",
      "cstdint",     "cstring",     "functional", "initializer_list", "limits",  "memory",
      "optional",    "span",        "string",     "string_view",      "utility", "vector",
      "emmintrin.h", "immintrin.h", "cpuid.h"};
  int files = 0;
  for (const auto& entry :
       fs::recursive_directory_iterator(fs::path(QV_SOURCE_DIR) / "platform/text")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (!line.starts_with("#include")) continue;
      const std::string where = entry.path().string() + ":" + std::to_string(number) + " " + line;
      const std::size_t open = line.find_first_of("<\"");
      ASSERT_NE(open, std::string::npos) << where;
      const std::size_t close = line.find_first_of(">\"", open + 1);
      ASSERT_NE(close, std::string::npos) << where;
      const std::string name = line.substr(open + 1, close - open - 1);
      if (line[open] == '"') {
        EXPECT_TRUE(name.starts_with("platform/text/") &&
                    fs::exists(fs::path(QV_SOURCE_DIR) / name))
            << where;
      } else {
        EXPECT_TRUE(standard.count(name)) << where;
      }
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qv::test
