// The text of the pages --export-html writes: each line byte for byte as the screen shows it,
// however the reads cut the file and wherever the runs of plain text end.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"
#include "publish/html_export.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"
#include "tests/support/watched_calls.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A line as a page holds it, made a byte at a time: the characters HTML escapes escaped, the
// rest as its glyph.
std::string expectedLine(const std::string& text) {
  std::string html;
  for (const char c : text) {
    switch (c) {
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '&':
        html += "&amp;";
        break;
      case '"':
        html += "&quot;";
        break;
      default:
        html += cp437Glyphs(std::string(1, c));
    }
  }
  return html;
}

// The lines of the pages of a site, as they stand between "<span id=\"Ln\">" and "</span>".
std::vector<std::string> shownLines(const std::string& page) {
  std::vector<std::string> lines;
  const std::string close = "</span>\n";
  for (std::size_t at = page.find("<span id=\"L"); at != std::string::npos;
       at = page.find("<span id=\"L", at)) {
    const std::size_t start = page.find("\">", at) + 2;
    const std::size_t end = page.find(close, start);
    lines.push_back(page.substr(start, end - start));
    at = end;
  }
  return lines;
}

class HtmlExportTextTest : public ProgramTest {};

// Lines of the lengths around the 16 bytes that are compared at a time, each ending just
// before a byte that must be escaped or that is beyond ASCII, the last without a line end
// (so that it ends where the last read ends, before bytes left from longer reads), read in
// pieces of random size: every line comes out as its bytes one at a time would make it.
TEST_F(HtmlExportTextTest, EveryLineIsItsBytesWhereverRunsAndReadsEnd) {
  const TempDir here(memoryPlace());
  const char odd[] = {'<', '>', '&', '"', '\x7F', '\x80', '\xB0', '\xFF', '\x01', '\r', '\n', '\0'};
  const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 79};
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    for (int n = 0; n < 300; ++n) {
      const std::size_t length = lengths[random() % std::size(lengths)];
      std::string line;
      const bool allOdd = random() % 8 == 0;  // the bytes left behind, for a later short read
      while (line.size() < length) {
        if (allOdd || random() % 6 == 0) {
          line += odd[random() % std::size(odd)];
        } else {
          line += static_cast<char>('a' + random() % 26);
        }
      }
      // A CR before an LF, or at the line's end before its CR LF, would end the line.
      for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '\r' && (i + 1 == line.size() || line[i + 1] == '\n')) line[i] = 'r';
      lines.push_back(line);
    }
    // The last line, plain to its end, on a 16-byte boundary and without a line end.
    lines.push_back(std::string(16 * (1 + seed % 3), 'z'));
    std::string text = crlfLines(lines);
    text.resize(text.size() - 2);
    writeFile("T.TXT", text);
    writeFile("T.QVF", crlfLines({"T.TXT", std::to_string(lines.size()), "0"}));

    FaultyFiles reads(diskFiles);
    reads.shortenReads(seed);
    std::ostringstream out, err;
    ASSERT_EQ(runExportHtml(reads, interpreter, "T", "site", "en", out, err), 0) << err.str();
    const std::vector<std::string> shown = shownLines(readFile("site/T.html"));
    ASSERT_EQ(shown.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(shown[i], expectedLine(lines[i])) << "line " << i + 1;
    fs::remove_all("site");
  }
}

// Links that name documents and a picture with bytes of code page 437 beyond ASCII (on disk
// in UTF-8, or in their own bytes): each is found, gets a page or picture of a name of plain
// letters of its own, and the link leads to it; nothing but the site is written.
TEST_F(HtmlExportTextTest, DocumentsNamedBeyondAsciiGetPagesOfTheirOwn) {
  const TempDir here(memoryPlace());
  // "CAF\x82.QVF" 5-12, "CAF\x81.QVF" 14-21, "RAW\x82.QVF" 23-30, all on line 1;
  // "MAP\x82.PCX" on line 2.
  writeFile("A.QVF", crlfLines({"A.TXT", "2", "4", "1", "5", "12", "0", "1", "14", "21", "0", "1",
                                "23", "30", "0", "2", "1", "8", "1"}));
  writeFile("A.TXT", crlfLines({"see CAF\x82.QVF CAF\x81.QVF RAW\x82.QVF", "MAP\x82.PCX"}));
  std::filesystem::copy_file(fs::path(QV_SOURCE_DIR) / "examples" / "MAP.PCX", "MAP\xC3\xA9.PCX");
  writeFile("CAF\xC3\xA9.QVF", crlfLines({"CAF\x82.TXT", "1", "0"}));
  writeFile("CAF\xC3\xA9.TXT", crlfLines({"caf\x82 <one>"}));
  writeFile("caf\xC3\xBC.qvf", crlfLines({"caf\x81.txt", "1", "0"}));
  writeFile("caf\xC3\xBC.txt", crlfLines({"caf\x81 two"}));
  writeFile("RAW\x82.QVF", crlfLines({"RAW\x82.TXT", "1", "0"}));
  writeFile("RAW\x82.TXT", crlfLines({"raw\x82 three"}));
  std::map<std::string, std::string> expected = treeOf(".");

  std::ostringstream out, err;
  ASSERT_EQ(runExportHtml(diskFiles, interpreter, "A", "site", "en", out, err), 0) << err.str();
  EXPECT_EQ(out.str(),
            "Exported 4 documents and 1 picture to site.\n"
            "0 links that --check reports exported as marked text without a target.\n");
  const std::string page = readFile("site/A.html");
  EXPECT_NE(
      page.find("<span id=\"L1\">see <a class=\"link\" href=\"CAF_.html\">CAF\u00E9.QVF</a> "
                "<a class=\"link\" href=\"CAF_-2.html\">CAF\u00FC.QVF</a> "
                "<a class=\"link\" href=\"RAW_.html\">RAW\u00E9.QVF</a></span>\n"
                "<span id=\"L2\"><a class=\"link\" href=\"MAP_.png\">MAP\u00E9.PCX</a></span>\n"
                "<img class=\"picture\" src=\"MAP_.png\" alt=\"Picture MAP\u00E9.PCX\""),
      std::string::npos)
      << page;
  EXPECT_TRUE(readFile("site/MAP_.png").starts_with("\x89PNG"));
  EXPECT_EQ(shownLines(readFile("site/CAF_.html")),
            std::vector<std::string>{"caf\u00E9 &lt;one&gt;"});
  EXPECT_EQ(shownLines(readFile("site/CAF_-2.html")), std::vector<std::string>{"caf\u00FC two"});
  EXPECT_EQ(shownLines(readFile("site/RAW_.html")), std::vector<std::string>{"raw\u00E9 three"});
  for (const char* name : {"site", "site/A.html", "site/CAF_.html", "site/CAF_-2.html",
                           "site/RAW_.html", "site/index.html", "site/MAP_.png"})
    expected[name] = std::filesystem::is_directory(name) ? "<dir>" : readFile(name);
  EXPECT_EQ(treeOf("."), expected);
}

// The text read again for the pages is not the text the links were checked against when it
// changed in between (another program wrote it): a link is drawn over what is left of its
// columns, and nothing is written outside the line.
TEST_F(HtmlExportTextTest, ATextShortenedBetweenTheCheckAndThePagesKeepsItsLinksInTheLine) {
  const TempDir here(memoryPlace());
  struct ChangingText : DiskFiles {
    Handle openBinary(const std::string& name) override {
      if (name == "T.TXT" && ++opens == 2) writeFile("T.TXT", crlfLines({"see", "x"}));
      return DiskFiles::openBinary(name);
    }
    int opens = 0;
  } disk;
  writeFile("T.QVF", crlfLines({"T.TXT", "2", "2", "1", "5", "40", "1", "2", "1", "30", "0"}));
  writeFile("T.TXT", crlfLines({"see line two, a long link word here ...",
                                "the second line of "
                                "the text, long too"}));
  std::ostringstream out, err;
  ASSERT_EQ(runExportHtml(disk, interpreter, "T", "site", "en", out, err), 0) << err.str();
  EXPECT_EQ(disk.opens, 2);
  EXPECT_EQ(shownLines(readFile("site/T.html")),
            (std::vector<std::string>{"see", "<a class=\"link\" href=\"#L1\">x</a>"}));
}

// A site of more pages than one group of commits, written over an older site, with each kind
// of system call failing in turn (the first, the first after the first group, the last): the export
// either succeeds as without the fault or says why and ends with 1; every page it leaves is whole,
// the new page or the old one, no hidden file is left in the site, and the documents are as they
// were. Both ways of syncing a group are swept: one syncfs on a quiet system, each file's own
// sync while other programs have much to write.
TEST_F(HtmlExportTextTest, AFailureAnywhereLeavesEachPageWholeNewOrOld) {
  const TempDir here(memoryPlace());
  // Empty lines, read and written quickly: 67 pages, 68 files with index.html.
  writeFile("A.TXT", crlfLines(std::vector<std::string>(133000)));
  writeFile("A.QVF", crlfLines({"A.TXT", "133000", "0"}));
  std::filesystem::create_directory("site");
  const std::map<std::string, std::string> old = {{"site/A.html", "old first page"},
                                                  {"site/A.66.html", "old page 66"},
                                                  {"site/index.html", "old index"},
                                                  {"site/OTHER.html", "someone else's"}};
  const auto putOld = [&] {
    std::filesystem::remove_all("site");
    std::filesystem::create_directory("site");
    for (const auto& [name, bytes] : old)
      writeFile(name, bytes);
  };
  const auto exportWith = [&](WatchedCalls& calls, std::string& err) {
    DiskFiles disk(calls);
    std::ostringstream out, errors;
    const int status = runExportHtml(disk, interpreter, "A", "site", "en", out, errors);
    err = errors.str();
    return status;
  };
  putOld();
  const std::map<std::string, std::string> before = treeOf("site");
  const std::map<std::string, std::string> documents = {{"A.TXT", readFile("A.TXT")},
                                                        {"A.QVF", readFile("A.QVF")}};
  for (const std::int64_t dirty : {std::int64_t{0}, std::int64_t{64} << 20}) {
    SCOPED_TRACE(dirty == 0 ? "a quiet system" : "a busy system");
    WatchedCalls watched;
    watched.dirty = dirty;
    std::string err;
    ASSERT_EQ(exportWith(watched, err), 0) << err;
    const std::map<std::string, std::string> done = treeOf("site");
    ASSERT_EQ(done.size(), 69u);  // 67 pages, index.html and OTHER.html
    std::map<std::string, int> callsOf;
    for (const WatchedCalls::Call& call : watched.log)
      ++callsOf[call.name];
    ASSERT_GT(callsOf["rename"], 64);

    for (const auto& [name, count] : callsOf) {
      // The reading of the text is another test's matter; a failed fchmod is passed over.
      if (name == "read" || name == "fchmod") continue;
      std::set<int> places = {1, count};
      if (count > 64) places.insert(65);
      for (const int nth : places) {
        if (nth < 1 || nth > count) continue;
        SCOPED_TRACE(name + " number " + std::to_string(nth) + " of " + std::to_string(count));
        putOld();
        WatchedCalls calls;
        calls.dirty = dirty;
        calls.failOn(name, "", name == "write" ? ENOSPC : EIO, nth);
        const int status = exportWith(calls, err);
        const std::map<std::string, std::string> left = treeOf("site");
        if (status == 0) {
          EXPECT_EQ(left, done);
        } else {
          // 2: the document could not be read, and nothing was written.
          EXPECT_TRUE(status == 1 || status == 2) << status;
          EXPECT_TRUE(err.starts_with("quorvane: ")) << err;
          if (status == 2) {
            EXPECT_EQ(left, before);
          }
          for (const auto& [file, bytes] : left) {
            SCOPED_TRACE(file);
            EXPECT_FALSE(file.starts_with(".")) << "a hidden file is left";
            const auto same = [&](const std::map<std::string, std::string>& tree,
                                  const std::string& key) {
              const auto it = tree.find(key);
              return it != tree.end() && it->second == bytes;
            };
            EXPECT_TRUE(same(done, file) || same(before, file));
          }
        }
        for (const auto& [file, bytes] : documents)
          EXPECT_EQ(readFile(file), bytes);
      }
    }
  }
}

// The export commits its pages in groups, and only its pages: a file written through the same
// files afterwards, after an export that succeeded or failed, has its name when it is closed.
TEST_F(HtmlExportTextTest, FilesWrittenAfterAnExportAreCommittedAtTheirClose) {
  const TempDir here(memoryPlace());
  writeFile("A.QVF", crlfLines({"A.TXT", "1", "0"}));
  writeFile("A.TXT", crlfLines({"one"}));
  writeFile("taken", "a file where a directory should be");
  for (const char* directory : {"site", "taken/site"}) {
    SCOPED_TRACE(directory);
    DiskFiles disk;
    std::ostringstream out, err;
    runExportHtml(disk, interpreter, "A", directory, "en", out, err);
    const Handle h = disk.openOutput("AFTER.TXT");
    disk.write(h, directory);
    disk.close(h);
    EXPECT_EQ(readFile("AFTER.TXT"), directory);
  }
}

// A site is often copied where names do not differ by case alone (a memory stick, another
// system): no two of its files have names that differ only in case, so that a document named
// INDEX keeps a page of its own beside index.html, the start document's first page again.
TEST_F(HtmlExportTextTest, NoTwoFilesOfASiteDifferOnlyInCase) {
  const TempDir here(memoryPlace());
  // "INDEX.QVF" 5-13.
  writeFile("BOOK.QVF", crlfLines({"BOOK.TXT", "1", "1", "1", "5", "13", "0"}));
  writeFile("BOOK.TXT", crlfLines({"see INDEX.QVF"}));
  writeFile("INDEX.QVF", crlfLines({"INDEX.TXT", "1", "0"}));
  writeFile("INDEX.TXT", crlfLines({"the index document"}));
  std::ostringstream out, err;
  ASSERT_EQ(runExportHtml(diskFiles, interpreter, "BOOK", "site", "en", out, err), 0) << err.str();
  std::map<std::string, std::string> byCapitals;
  for (const auto& entry : std::filesystem::directory_iterator("site")) {
    const std::string name = entry.path().filename().string();
    const auto [at, added] = byCapitals.emplace(upperCase(name), name);
    EXPECT_TRUE(added) << name << " and " << at->second;
  }
  EXPECT_EQ(byCapitals.size(), 3u);
  const std::string page = readFile("site/BOOK.html");
  const std::string word = "\">INDEX.QVF</a>";
  const std::size_t at = page.find(word);
  ASSERT_NE(at, std::string::npos) << page;
  const std::size_t start = page.rfind('"', at - 1) + 1;
  const std::string target = page.substr(start, at - start);
  EXPECT_EQ(shownLines(readFile("site/" + target)), std::vector<std::string>{"the index document"})
      << target;
  EXPECT_EQ(readFile("site/index.html"), page);
}

}  // namespace
}  // namespace qv::test
