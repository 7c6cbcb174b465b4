// The bundled guide's encoded text files belong to its control and text files: encoding the
// guide gives them byte for byte, and decoding them gives the guide's text and links back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "document/control_file.h"
#include "document/etf.h"
#include "document/text_import.h"
#include "tests/support/case_names.h"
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

INSTANTIATE_TEST_SUITE_P(Documents, GuideFilesTest, ::testing::Values("GUIDE", "KEYS"),
                         namedBy([](const char* name) { return name; }));

// The guide tells what the program does: none of the instructions it once gave wrong, and the
// things an author on this system needs.
TEST(GuideText, TeachesWhatTheProgramDoes) {
  const std::string text = readFile(fs::path(QV_SOURCE_DIR) / "examples" / "GUIDE.TXT");
  for (const char* wrong :
       {"leads to the line on row 1", "and ends, so that you can change the file",
        "Without a name you are told how to", "On a colour screen you may then"})
    EXPECT_EQ(text.find(wrong), std::string::npos) << wrong;
  for (const char* taught :
       {"The link now leads to the line the cursor is on.", "offers to repair the file",
        "Without a name the file menu appears", "After either answer the program shows the colours",
        "line feed alone", "UTF-8", "quorvane --check GUIDE", "quorvane --export-html GUIDE SITE",
        "NAME.BAK", "F1 or ?", "Ctrl+Z", "The space bar does the same.", "The / key",
        "three lines a notch"})
    EXPECT_NE(text.find(taught), std::string::npos) << taught;
}

// Bytes given as decimal numbers.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values)
    s += static_cast<char>(v);
  return s;
}

// Lines of the guide's encoded text file written out by hand from the file layout, so that
// the encoder cannot pass by agreeing with a file it wrote itself. Link n has the key bytes
// 131 + n mod 100 and 131 + n div 100; 2 and the key stand at the start of the destination
// line, in descending link order; 1 and the key before the link word, 127 after it.
class GuideBytesTest : public GuideFilesTest {};

TEST_F(GuideBytesTest, EncodedLinesHaveTheirMarkersWhereTheLayoutPutsThem) {
  open("GUIDE");
  encodeEtf(program);
  const std::string encoded = readFile("GUIDE.ETF");
  std::vector<std::string> lines;
  for (std::size_t from = 0, end; (end = encoded.find("\r\n", from)) != std::string::npos;
       from = end + 2)
    lines.push_back(encoded.substr(from, end - from));
  ASSERT_EQ(lines.size(), 454u);
  ASSERT_EQ(encoded.substr(encoded.size() - 2), "\r\n");

  // Line 1 is the destination of the "Contents" links 26, 29, 33, 40, 42, ... 75 and 77.
  EXPECT_EQ(lines[0], bytes({2, 208, 131, 2, 206, 131, 2, 204, 131, 2, 202, 131, 2, 200, 131,
                             2, 198, 131, 2, 196, 131, 2, 193, 131, 2, 191, 131, 2, 187, 131,
                             2, 184, 131, 2, 181, 131, 2, 178, 131, 2, 175, 131, 2, 173, 131,
                             2, 171, 131, 2, 164, 131, 2, 160, 131, 2, 157, 131}) +
                          "                  CONTENTS OF THE QUORVANE GENERATOR GUIDE");
  // Line 8 holds link 1, "Welcome" in columns 5 to 11, which leads to line 29.
  EXPECT_EQ(lines[7], "    " + bytes({1, 132, 131}) + "Welcome" + bytes({127}) +
                          " ....................... what this program is for");
  EXPECT_EQ(lines[28], bytes({2, 132, 131}) + "WELCOME");
  // Line 27 holds the file links 20, 21 and 22, each its own destination; the line is 79
  // characters long without its markers.
  EXPECT_EQ(lines[26], bytes({2, 153, 131, 2, 152, 131, 2, 151, 131}) +
                           "  Also: the keys on one page in " + bytes({1, 151, 131}) + "KEYS.QVF" +
                           bytes({127}) + ", a map in " + bytes({1, 152, 131}) + "MAP.PCX" +
                           bytes({127}) + ", a program " + bytes({1, 153, 131}) + "HELLO.BAT" +
                           bytes({127}));
  // A line without links or destinations is the text line itself.
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[1], "                              for new users");
}

}  // namespace
}  // namespace qv::test
