// quorvane --export-html: the bundled guide as a site, its picture pixel for pixel as
// pcx_to_ppm draws it, broken links as marked text, and nothing written outside DIR.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <map>
#include <set>

#include "tests/e2e/tool_run.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    names.insert(fs::relative(entry.path(), root).string());
  return names;
}

struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  ///< three bytes a pixel
};

Rgb readPng(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Rgb rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  rgb.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.pixels.data(), 0, nullptr)) return {};
  rgb.width = static_cast<int>(image.width);
  rgb.height = static_cast<int>(image.height);
  return rgb;
}

// A binary PPM as pcx_to_ppm writes it: "P6\nW H\n255\n" and the pixels.
Rgb readPpm(const fs::path& path) {
  const std::string bytes = readWhole(path);
  Rgb rgb;
  int maximum = 0;
  int used = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &rgb.width, &rgb.height, &maximum, &used) != 3)
    return {};
  rgb.pixels.assign(bytes.begin() + used + 1, bytes.end());
  return rgb;
}

const fs::path examples = fs::path(QV_SOURCE_DIR) / "examples";

TEST(ExportHtml, TheGuideBecomesOnePagePerDocumentAndAPngOfItsPicture) {
  ScratchDirectory scratch;
  const fs::path site = scratch.path() / "site" / "guide";
  const ToolRun run = runQuorvane(examples, {"--export-html", "guide", site.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Exported 2 documents and 1 picture to " + site.string() +
                         ".\n0 links that --check reports exported as marked text without a "
                         "target.\n");
  EXPECT_EQ(filesUnder(scratch.path()),
            (std::set<std::string>{"site", "site/guide", "site/guide/GUIDE.html",
                                   "site/guide/KEYS.html", "site/guide/MAP.png"}));

  const std::string guide = readWhole(site / "GUIDE.html");
  EXPECT_NE(guide.find("<span id=\"L1\">"), std::string::npos);
  EXPECT_NE(guide.find("<a class=\"link\" href=\"KEYS.html\">KEYS.QVF</a>"), std::string::npos);
  EXPECT_NE(guide.find("<a class=\"link\" href=\"MAP.png\">MAP.PCX</a>"), std::string::npos);
  EXPECT_NE(guide.find("<span class=\"link program\" title=\"runs the program: HELLO.BAT\">"),
            std::string::npos);
  EXPECT_EQ(guide.find("<script"), std::string::npos);

  ASSERT_EQ(std::system(("cd " + scratch.path().string() + " && " + builtProgram("pcx_to_ppm") +
                         " " + (examples / "MAP.PCX").string() + " map.ppm")
                            .c_str()),
            0);
  const Rgb drawn = readPpm(scratch.path() / "map.ppm");
  const Rgb exported = readPng(site / "MAP.png");
  ASSERT_GT(drawn.width, 0);
  EXPECT_EQ(exported.width, drawn.width);
  EXPECT_EQ(exported.height, drawn.height);
  EXPECT_TRUE(exported.pixels == drawn.pixels) << "the PNG differs from pcx_to_ppm's picture";
}

TEST(ExportHtml, BrokenLinksAreMarkedTextAndNamesStayInsideTheDirectory) {
  ScratchDirectory scratch;
  // Line 1: "Three" 1-5 -> line 3, "PIC.PCX" 7-13 (missing), "RUN.BAT" 15-21,
  // "SUB\B.QVF" 23-31; line 2 holds code page 437 box characters and HTML's own characters.
  scratch.write("A.QVF", crlfLines({"A.TXT", "3", "4", "1", "1", "5", "2", "1", "7", "13", "0", "1",
                                    "15", "21", "0", "1", "23", "31", "0"}));
  scratch.write("A.TXT",
                crlfLines({"Three PIC.PCX RUN.BAT SUB\\B.QVF", "\xC9\xCD\xBB <&> \x01", "three"}));
  scratch.write("RUN.BAT", "echo\n");
  std::filesystem::permissions(scratch.path() / "RUN.BAT", std::filesystem::perms(0755));
  scratch.write("SUB/B.QVF", crlfLines({"B.TXT", "1", "0"}));
  scratch.write("B.TXT", crlfLines({"bee"}));
  const std::set<std::string> before = filesUnder(scratch.path());

  const ToolRun run = runQuorvane(scratch.path(), {"--export-html", "A", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Exported 2 documents and 0 pictures to out.\n"
            "1 link that --check reports exported as marked text without a target.\n");
  std::set<std::string> expected = before;
  expected.insert({"out", "out/A.html", "out/SUB_B.html"});
  EXPECT_EQ(filesUnder(scratch.path()), expected);

  const std::string a = readWhole(scratch.path() / "out" / "A.html");
  EXPECT_NE(
      a.find("<span id=\"L1\"><a class=\"link\" href=\"#L3\">Three</a> "
             "<span class=\"link broken\" title=\"broken: names the picture PIC.PCX, which "
             "is not there\">PIC.PCX</span> "
             "<span class=\"link program\" title=\"runs the program: RUN.BAT\">RUN.BAT</span> "
             "<a class=\"link\" href=\"SUB_B.html\">SUB\\B.QVF</a></span>\n"),
      std::string::npos)
      << a;
  EXPECT_NE(a.find("<span id=\"L2\">╔═╗ &lt;&amp;&gt; ☺</span>\n"), std::string::npos) << a;
  EXPECT_NE(a.find("<span id=\"L3\">three</span>\n</pre>"), std::string::npos) << a;
}

TEST(ExportHtml, FailuresWriteNothing) {
  ScratchDirectory scratch;
  scratch.write("A.QVF", crlfLines({"A.TXT", "1", "0"}));
  scratch.write("A.TXT", crlfLines({"one"}));
  scratch.write("taken", "a file where the directory should be");
  const std::set<std::string> before = filesUnder(scratch.path());

  const ToolRun blocked = runQuorvane(scratch.path(), {"--export-html", "A", "taken/site"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "quorvane: taken/site: Not a directory\n");
  const ToolRun missing = runQuorvane(scratch.path(), {"--export-html", "NONE", "site"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(filesUnder(scratch.path()), before);
}

TEST(ExportHtml, AStartDocumentTheReaderRefusesIsAFailureWithCheckWords) {
  struct RefusedCase {
    const char* what;
    std::map<std::string, std::string> files;
    std::string why;  ///< the line --check prints for it
  };
  const RefusedCase cases[] = {
      {"a TAB in the text",
       {{"A.QVF", crlfLines({"A.TXT", "2", "0"})}, {"A.TXT", crlfLines({"one", "t\two"})}},
       "A.TXT:2:2: error: the line holds a TAB character"},
      {"an empty control file",
       {{"A.QVF", ""}},
       "A.QVF:1:1: error: the reader refuses this control file: the file ends before this line."},
      {"a short control file",
       {{"A.QVF", crlfLines({"A.TXT", "2"})}, {"A.TXT", crlfLines({"one", "two"})}},
       "A.QVF:3:1: error: the reader refuses this control file: the file ends before this line."},
      {"a missing text file",
       {{"A.QVF", crlfLines({"A.TXT", "2", "0"})}},
       "A.QVF:1:1: error: the text file A.TXT is not there"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    for (const auto& [name, bytes] : c.files)
      scratch.write(name, bytes);
    const std::set<std::string> before = filesUnder(scratch.path());
    const ToolRun check = runQuorvane(scratch.path(), {"--check", "A"});
    EXPECT_NE(check.out.find(c.why), std::string::npos) << check.out;
    const ToolRun run = runQuorvane(scratch.path(), {"--export-html", "A", "site"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "quorvane: A.QVF cannot be exported: the reader does not open it\n" + check.out);
    EXPECT_EQ(filesUnder(scratch.path()), before);
  }
}

}  // namespace
}  // namespace qv::e2e
