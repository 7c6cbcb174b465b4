// The subsystems call down, never up: a lower one does not include the headers of a higher
// one. The platform knows nothing of the system, and the document model nothing of the browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace qv::test
