// The bundled guide's encoded text files belong to its control and text files: encoding the
// guide gives them byte for byte, and decoding them gives the guide's text and links back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "document/control_file.h"
#include "document/etf.h"
#include "document/text_import.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class GuideFilesTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {
 protected:
  GuideFilesTest() {
    for (const auto& entry : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "examples"))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), entry.path().filename());
  }
  std::vector<std::tuple<int, int, int, int>> sortedLinks() const {
    std::vector<std::tuple<int, int, int, int>> links;
    for (std::int32_t k = 1; k <= program.document.linkCount; ++k) {
      const Link& l = link(program.document, k);
      links.emplace_back(l.linkLine, l.linkFirstColumn, l.linkLastColumn, l.linkTarget);
    }
    std::sort(links.begin(), links.end());
    return links;
  }
  void open(const std::string& name) {
    program.document.controlFileName = name;
    ASSERT_EQ(run(program, Step::readControlFile), Step::loadTextFile);
    loadTextFileData(program);
  }
};

TEST_P(GuideFilesTest, EncodingTheGuideGivesItsEncodedFile) {
  const std::string name = GetParam();
  const std::string committed = readFile(name + ".ETF");
  fs::remove(name + ".ETF");
  open(name);
  encodeEtf(program);
  EXPECT_EQ(readFile(name + ".ETF"), committed);
}

TEST_P(GuideFilesTest, DecodingTheEncodedFileGivesTheGuideBack) {
  const std::string name = GetParam();
  const std::string text = readFile(name + ".TXT");
  open(name);
  const auto links = sortedLinks();
  program.chosenFileName = name + ".ETF";
  ASSERT_EQ(decodeEtf(program), Step::loadTextFile);
  EXPECT_EQ(readFile(name + ".TXT"), text);
  EXPECT_EQ(sortedLinks(), links);
  EXPECT_FALSE(fs::exists(name + ".bfx"));
}

INSTANTIATE_TEST_SUITE_P(Documents, GuideFilesTest, ::testing::Values("GUIDE", "KEYS"));

}  // namespace
}  // namespace qv::test
