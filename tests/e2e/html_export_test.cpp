// quorvane --export-html: the bundled guide as a site, its picture pixel for pixel as
// pcx_to_ppm draws it, broken links as marked text, and nothing written outside DIR.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "tests/e2e/tool_run.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

// Recursive iteration lists directories as well as files, so a directory left behind by a failed
// run shows up in a before-and-after comparison even when it is empty.
std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    names.insert(fs::relative(entry.path(), root).string());
  return names;
}

// Rows follow one another without padding. A width of 0 means that the read failed, which both
// readers below report by returning an empty picture instead of failing the test.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  ///< three bytes a pixel
};

// Uses libpng's simplified API, which converts the colour type of the file to the format asked
// for, so the pixels can be compared byte for byte with those of a PPM. The size is filled in only
// after a complete read.
Rgb readPng(const fs::path& path) {
  png_image image;
  // libpng requires the structure to be zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Rgb rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  // The format has to be set between the two calls: PNG_IMAGE_SIZE computes the buffer size from
  // it, and the second call converts to it.
  image.format = PNG_FORMAT_RGB;
  rgb.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, the layout readPpm gives. The null arguments are
  // the background and the colormap, neither of which is used here.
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
  // %n stores how many bytes were read and is not counted in the result, hence 3 and not 4. White
  // space after the last %d would also swallow leading pixel bytes that happen to be 10 or 32.
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &rgb.width, &rgb.height, &maximum, &used) != 3)
    return {};
  // The 1 skips the single newline after the maximum. For "P6\n640 350\n255\n" used is 14 and the
  // pixels start at offset 15.
  rgb.pixels.assign(bytes.begin() + used + 1, bytes.end());
  return rgb;
}

const fs::path examples = fs::path(QV_SOURCE_DIR) / "examples";

TEST(ExportHtml, TheGuideBecomesOnePagePerDocumentAndAPngOfItsPicture) {
  ScratchDirectory scratch;
  // Neither of the two directory levels exists yet, so the export has to create the parent as
  // well.
  const fs::path site = scratch.path() / "site" / "guide";
  const ToolRun run = runQuorvane(examples, {"--export-html", "guide", site.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Exported 2 documents and 1 picture to " + site.string() +
                         ".\n0 links that --check reports exported as marked text without a "
                         "target.\n");
  // Listed from the scratch root and not from the site, so a file written beside the site would
  // show too.
  EXPECT_EQ(
      filesUnder(scratch.path()),
      (std::set<std::string>{"site", "site/guide", "site/guide/GUIDE.html", "site/guide/KEYS.html",
                             "site/guide/MAP.png", "site/guide/index.html"}));
  EXPECT_EQ(readWhole(site / "index.html"), readWhole(site / "GUIDE.html"));

  const std::string guide = readWhole(site / "GUIDE.html");
  EXPECT_NE(guide.find("<span id=\"L1\">"), std::string::npos);
  EXPECT_NE(guide.find("<a class=\"link\" href=\"KEYS.html\">KEYS.QVF</a>"), std::string::npos);
  EXPECT_NE(guide.find("<a class=\"link\" href=\"MAP.png\">MAP.PCX</a>"), std::string::npos);
  // A program link becomes a span with a title and no href, so the browser has nothing to follow.
  EXPECT_NE(guide.find("<span class=\"link program\" title=\"runs the program: HELLO.BAT\">"),
            std::string::npos);
  EXPECT_EQ(guide.find("<script"), std::string::npos);

  // Runs in the scratch directory because the output name is relative. It comes after the listing
  // above, which would otherwise contain map.ppm.
  ASSERT_EQ(std::system(("cd " + scratch.path().string() + " && " + builtProgram("pcx_to_ppm") +
                         " " + (examples / "MAP.PCX").string() + " map.ppm")
                            .c_str()),
            0);
  const Rgb drawn = readPpm(scratch.path() / "map.ppm");
  const Rgb exported = readPng(site / "MAP.png");
  // Two failed reads would both be empty and compare equal, so the test stops here unless the
  // reference picture was really read.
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
  // The program is present and executable, so of the four links only PIC.PCX is counted as broken
  // below.
  std::filesystem::permissions(scratch.path() / "RUN.BAT", std::filesystem::perms(0755));
  scratch.write("SUB/B.QVF", crlfLines({"B.TXT", "1", "0"}));
  // B.TXT lies in the top directory although its control file is in SUB: the name is looked up
  // from where the program runs, not from the control file's directory.
  scratch.write("B.TXT", crlfLines({"bee"}));
  const std::set<std::string> before = filesUnder(scratch.path());

  const ToolRun run = runQuorvane(scratch.path(), {"--export-html", "A", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Exported 2 documents and 0 pictures to out.\n"
            "1 link that --check reports exported as marked text without a target.\n");
  std::set<std::string> expected = before;
  // The backslash of SUB\B becomes an underscore, which keeps the page directly in out. The
  // directory out is itself an entry because filesUnder lists directories.
  expected.insert({"out", "out/A.html", "out/SUB_B.html", "out/index.html"});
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

// The characters HTML escapes and those beyond ASCII, at every place of a long line, before
// and after the runs of plain text between them.
TEST(ExportHtml, EveryCharacterOfALongLineIsEscapedOrShownAsItsGlyph) {
  ScratchDirectory scratch;
  // 64 characters: a plain run of 16, special characters one apart, two beyond ASCII side by side,
  // a plain run of 37, and a special one at the very end. The space after \xB0 is needed, since a
  // hex escape would otherwise take in the "e" of "end".
  const std::string line = std::string("0123456789abcdef<g\"h&i>j\x7F\xB0 end 0123456789abcdef") +
                           "0123456789abcdef\x01";
  scratch.write("L.QVF", crlfLines({"L.TXT", "2", "0"}));
  // The second line is a lone special character, with no plain run before or after it.
  scratch.write("L.TXT", crlfLines({line, "<"}));
  const ToolRun run = runQuorvane(scratch.path(), {"--export-html", "L", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = readWhole(scratch.path() / "out" / "L.html");
  EXPECT_NE(page.find("<span id=\"L1\">0123456789abcdef&lt;g&quot;h&amp;i&gt;j\u2302\u2591 end "
                      "0123456789abcdef0123456789abcdef\u263A</span>\n<span id=\"L2\">&lt;</span>"),
            std::string::npos)
      << page;
}

// The ids and hrefs of a page, in order.
std::vector<std::string> attributes(const std::string& page, const char* name) {
  std::vector<std::string> found;
  // The leading space makes the whole attribute name match, so "id" is not found at the end of a
  // longer name.
  const std::string key = std::string(" ") + name + "=\"";
  for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    found.push_back(page.substr(start, page.find('"', start) - start));
  }
  return found;
}

// A document is written in pages of 2000 lines as it is read: NAME.html, NAME.2.html, ...,
// each with links to the first, previous and next page; a line link goes to the page that
// holds its line; every line is on exactly one page, in order; index.html is the start
// document's first page. Random documents of around one, two and three pages.
TEST(ExportHtml, LongDocumentsArePagesOfTwoThousandLines) {
  // The fixed seed gives the same documents on every run, so a failure can be repeated.
  std::mt19937 random(22);
  // The counts lie on both sides of the page limit: 1, 1999 and 2000 lines make one page, 2001
  // make two and 5000 make three.
  for (const int count : {1, 1999, 2000, 2001, 5000}) {
    ScratchDirectory scratch;
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) {
      std::string line;
      const auto length = random() % 80;
      // About two thirds are lower-case letters and the rest any byte from 32 to 255. Control
      // bytes stay out: a line feed would change the number of lines, and the reader refuses a
      // TAB.
      for (std::size_t i = 0; i < length; ++i)
        line += static_cast<char>(random() % 3 ? 'a' + random() % 26 : 32 + random() % 224);
      // An empty line is replaced, so column 1 exists on every line.
      lines.push_back(line.empty() ? "x" : line);
    }
    // The third entry is the number of links. It is a placeholder until the loop below has counted
    // those it kept.
    std::vector<std::string> control{"A.TXT", std::to_string(count), "0"};
    int links = 0;
    for (int k = 0; k < 40; ++k) {
      const auto line = 1 + static_cast<int>(random() % count);
      const auto target = static_cast<int>(random() % count);  // the destination line - 1
      // In these control files a link whose target is its own line names a file, so it would not
      // give a line href. With a count of 1 all 40 tries end here and the document has no links.
      if (target == line - 1) continue;
      // The column grows with each try, so two links on the same line can never overlap.
      const auto column = 1 + static_cast<int>(k);
      if (lines[line - 1].size() < static_cast<std::size_t>(column)) continue;
      for (const int v : {line, column, column, target})
        control.push_back(std::to_string(v));
      ++links;
    }
    control[2] = std::to_string(links);
    scratch.write("A.QVF", crlfLines(control));
    scratch.write("A.TXT", crlfLines(lines));
    const ToolRun run = runQuorvane(scratch.path(), {"--export-html", "A", "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Rounds up: 2000 lines give 3999 / 2000 = 1 page and 2001 give 4000 / 2000 = 2.
    const int pages = std::max(1, (count + 1999) / 2000);
    const fs::path out = scratch.path() / "out";
    std::set<std::string> expected{"index.html"};
    for (int k = 1; k <= pages; ++k)
      expected.insert(k == 1 ? "A.html" : "A." + std::to_string(k) + ".html");
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(out))
      written.insert(entry.path().filename().string());
    ASSERT_EQ(written, expected) << count << " lines";
    EXPECT_EQ(readWhole(out / "index.html"), readWhole(out / "A.html"));
    std::map<std::string, std::set<std::string>> idsOf;
    // Keeps order and duplicates, which the sets above lose. index.html is not read into it, as
    // its copy of the first page would repeat those ids.
    std::vector<std::string> allIds;
    for (int k = 1; k <= pages; ++k) {
      const std::string name = k == 1 ? "A.html" : "A." + std::to_string(k) + ".html";
      const std::string page = readWhole(out / name);
      for (const std::string& id : attributes(page, "id")) {
        idsOf[name].insert(id);
        allIds.push_back(id);
      }
      const auto has = [&](const std::string& text) {
        return page.find(text) != std::string::npos;
      };
      // For page 1 this makes "A.0.html", and the check below expects no such link there.
      const std::string previous = k == 2 ? "A.html" : "A." + std::to_string(k - 1) + ".html";
      EXPECT_EQ(has("<a href=\"A.html\">First page</a>"), k > 1) << name;
      EXPECT_EQ(has("<a href=\"" + previous + "\">Previous page</a>"), k > 1) << name;
      EXPECT_EQ(has("<a href=\"A." + std::to_string(k + 1) + ".html\">Next page</a>"), k < pages)
          << name;
      EXPECT_EQ(has("Page " + std::to_string(k) + " of "), pages > 1) << name;
    }
    // Also shows that nothing but lines carries an id, and has to hold before the loop indexes the
    // vector.
    ASSERT_EQ(allIds.size(), static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n)
      ASSERT_EQ(allIds[static_cast<std::size_t>(n - 1)], "L" + std::to_string(n));
    int lineHrefs = 0;
    for (const auto& [name, ids] : idsOf) {
      for (const std::string& href : attributes(readWhole(out / name), "href")) {
        const std::size_t hash = href.find('#');
        // "#L5" stays on the page it is on, "A.2.html#L2001" names another, and without a hash
        // substr takes the whole href.
        const std::string file = hash == 0 ? name : href.substr(0, hash);
        ASSERT_TRUE(fs::exists(out / file)) << name << ": " << href;
        if (hash == std::string::npos) continue;
        ++lineHrefs;
        // For a file that is not a key, operator[] adds an empty set, so the check fails instead
        // of throwing. Inserting into a std::map leaves the iterators of the outer loop valid.
        EXPECT_TRUE(idsOf[file].contains(href.substr(hash + 1))) << name << ": " << href;
      }
    }
    // Navigation links have no hash and are not counted, so equality means that no link of the
    // control file was dropped or written twice.
    EXPECT_EQ(lineHrefs, links) << count << " lines";
  }
}

TEST(ExportHtml, FailuresWriteNothing) {
  ScratchDirectory scratch;
  scratch.write("A.QVF", crlfLines({"A.TXT", "1", "0"}));
  scratch.write("A.TXT", crlfLines({"one"}));
  scratch.write("taken", "a file where the directory should be");
  const std::set<std::string> before = filesUnder(scratch.path());

  // "taken" is a regular file, so no directory can be made below it. This failure ends with 1,
  // while a start document that is not found ends with 2.
  const ToolRun blocked = runQuorvane(scratch.path(), {"--export-html", "A", "taken/site"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "quorvane: taken/site: Not a directory\n");
  const ToolRun missing = runQuorvane(scratch.path(), {"--export-html", "NONE", "site"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  // One comparison after both runs covers them together.
  EXPECT_EQ(filesUnder(scratch.path()), before);
}

TEST(ExportHtml, APageHasItsTitleLanguageViewportAndPicturesInline) {
  ScratchDirectory scratch;
  // A: blank lines first, then the title line; line 4 shows a picture (a file link).
  scratch.write("A.QVF", crlfLines({"A.TXT", "5", "3", "4", "1", "7", "3", "5", "1", "5", "4", "5",
                                    "7", "11", "4"}));
  // The title skips the two blank lines and comes from the third, with its outer blanks removed
  // and its special characters escaped.
  scratch.write("A.TXT",
                crlfLines({"", "   ", "  Hello \x01 <world>  ", "MAP.PCX", "B.QVF C.QVF"}));
  scratch.write("MAP.PCX", readWhole(examples / "MAP.PCX"));
  // B: nothing but blanks, so its name is the title; C: a first line too long for a title.
  scratch.write("B.QVF", crlfLines({"B.TXT", "2", "0"}));
  // The form feed counts as a blank here, so this document has no line to take a title from.
  scratch.write("B.TXT", crlfLines({" \f ", ""}));
  scratch.write("C.QVF", crlfLines({"C.TXT", "1", "0"}));
  const std::string words =
      "Seventy-nine characters of a first line make far too long a title for a tab";
  scratch.write("C.TXT", crlfLines({words + " end"}));

  // The three rounds cover the default language, --lang as a separate word before the export
  // option, and --lang= between the export's own arguments.
  for (const auto& [args, lang] :
       {std::pair{std::vector<std::string>{"--export-html", "A", "site"}, std::string("en")},
        std::pair{std::vector<std::string>{"--lang", "de-CH", "--export-html=A", "site"},
                  std::string("de-CH")},
        std::pair{std::vector<std::string>{"--export-html", "A", "--lang=fr", "site"},
                  std::string("fr")}}) {
    SCOPED_TRACE(lang);
    // Pages left from the round before could otherwise satisfy the checks of this one.
    fs::remove_all(scratch.path() / "site");
    const ToolRun run = runQuorvane(scratch.path(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string a = readWhole(scratch.path() / "site" / "A.html");
    EXPECT_NE(a.find("<html lang=\"" + lang + "\">"), std::string::npos) << a;
    EXPECT_NE(a.find("<title>Hello ☺ &lt;world&gt;</title>"), std::string::npos) << a;
    EXPECT_NE(a.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
              std::string::npos)
        << a;
    // The picture after its line, linked as well: 640 x 350 shown on a 4:3 screen.
    EXPECT_NE(a.find("<span id=\"L4\"><a class=\"link\" href=\"MAP.png\">MAP.PCX</a></span>\n"
                     "<img class=\"picture\" src=\"MAP.png\" alt=\"Picture MAP.PCX\" "
                     "width=\"640\" height=\"480\">\n"),
              std::string::npos)
        << a;
    EXPECT_NE(readWhole(scratch.path() / "site" / "B.html").find("<title>B.QVF</title>"),
              std::string::npos);
    const std::string c = readWhole(scratch.path() / "site" / "C.html");
    // The line has 75 + 4 = 79 characters. The title keeps the first 69, up to "title for", and
    // the ellipsis makes 70.
    EXPECT_NE(c.find("<title>" + words.substr(0, 69) + "…</title>"), std::string::npos) << c;
  }

  struct LangCase {
    std::vector<std::string> args;
    std::string err;
  };
  // The refusals cover --lang without an export, a value that would close the attribute it is
  // written into, and an empty value.
  const LangCase refused[] = {
      {{"--lang", "de", "--check", "A"}, "quorvane: --lang goes with --export-html\n"},
      {{"--lang", "x\"><script>", "--export-html", "A", "site"},
       "quorvane: --lang takes a language tag such as en or de-CH\n"},
      {{"--lang", "", "--export-html", "A", "site"},
       "quorvane: --lang takes a language tag such as en or de-CH\n"},
  };
  for (const LangCase& c : refused) {
    const ToolRun run = runQuorvane(scratch.path(), c.args);
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_EQ(run.err, c.err + "Try 'quorvane --help' for more information.\n");
  }
}

TEST(ExportHtml, AStartDocumentTheReaderRefusesIsAFailureWithCheckWords) {
  struct RefusedCase {
    const char* what;
    std::map<std::string, std::string> files;
    std::string why;  ///< the line --check prints for it
  };
  // Positions are file:line:column, counted from 1. The TAB in "t\two" is at 2:2, and a control
  // file of two lines is reported at its absent third line.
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
    // --check runs first, on the same files, because its whole output is expected again in the
    // export's error text below.
    const ToolRun check = runQuorvane(scratch.path(), {"--check", "A"});
    EXPECT_NE(check.out.find(c.why), std::string::npos) << check.out;
    const ToolRun run = runQuorvane(scratch.path(), {"--export-html", "A", "site"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "quorvane: A.QVF cannot be exported: the reader does not open it\n" + check.out);
    // The listing was taken before both runs, so it shows that neither --check nor the refused
    // export left anything behind.
    EXPECT_EQ(filesUnder(scratch.path()), before);
  }
}

}  // namespace
}  // namespace qv::e2e
