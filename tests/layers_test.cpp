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
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(QV_SOURCE_DIR) / rule.directory)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        for (const std::string& higher : rule.higher)
          EXPECT_FALSE(line.starts_with("#include \"" + higher))
              << entry.path().string() << ":" << number << " " << line;
      }
    }
  }
}

// The byte rules of the text (platform/text/) stand on nothing of the project: each of their
// files includes the others of the folder, the C++ standard library and, for the wide
// kernels, the compiler's intrinsics, and nothing else.
TEST(LayersTest, TheByteRulesIncludeOnlyTheStandardLibrary) {
  const std::set<std::string> standard = {"algorithm",        "array",       "bit",      "cerrno",
                                          "climits",          "cstddef",     "cstdint",  "cstring",
                                          "initializer_list", "limits",      "optional", "span",
                                          "string",           "string_view", "utility",  "vector",
                                          "emmintrin.h",      "immintrin.h"};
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
