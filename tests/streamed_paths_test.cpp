// Every path that goes through a whole document in bounded pieces gives the bytes it gave
// before: the examination up to the repair's offer or the page, --check's report, the pages of
// --export-html, the encoded text file written by a save and the text and control files that
// its import writes. Each is run on the bundled guide and on random documents (a fixed seed
// each), with reads of random size, and what it gives is compared with tests/golden/streamed/,
// recorded from the program as it was before these paths streamed. QV_RECORD_GOLDEN=1 writes
// the records instead of comparing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "document/control_file.h"
#include "document/etf.h"
#include "document/text_import.h"
#include "publish/check.h"
#include "publish/html_export.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A fingerprint of bytes for the record (FNV-1a, 64 bits): the size and this tell any change.
std::string digest(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%zu bytes, %016llx", bytes.size(),
                static_cast<unsigned long long>(hash));
  return text;
}

// Control characters but LF shown as ^X, so that the record is a text file.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 32 && c != '\n') || u == 127) {
      out += '^';
      out += static_cast<char>(u == 127 ? '?' : u + 64);
    } else {
      out += c;
    }
  }
  return out;
}

// One document: its files, the name its control file has, and its text file's name.
struct Sample {
  std::string name;  // the record's name
  std::map<std::string, std::string> files;
  std::string control;
  std::string text;
};

// How far a random text departs from the line rules.
enum class Rules { kept, oddBytes, oddBytesAndLongLines };

// A line of words, now and then with a byte that breaks a rule or is not ASCII (never a TAB:
// the reader refuses a text that holds one) or too long (which the reader refuses too).
std::string randomLine(std::mt19937& random, Rules rules) {
  const bool dirty = rules != Rules::kept;
  static const std::string odd[] = {"\r",       "\n",   "\f",  "\x01", std::string(1, '\0'),
                                    "\xC3\xA9", "\xE9", "\x1A"};
  // The 1Ah, which ends a text read line by line, only where the reader refuses the text.
  const unsigned odds = rules == Rules::oddBytesAndLongLines ? 8 : 7;
  std::string line;
  const auto length = rules == Rules::oddBytesAndLongLines && random() % 40 == 0
                          ? 80 + random() % 40
                          : random() % 78;
  while (line.size() < length) {
    if (dirty && random() % 400 == 0) {
      line += odd[random() % odds];
    } else if (random() % 6 == 0) {
      line += ' ';
    } else {
      line += static_cast<char>('a' + random() % 26);
    }
  }
  return line;
}

// A random document of `lines` lines (more than a page of the export as it was, 1000 lines) and
// `links` links: most on words of their line to other lines, some outside their line or the
// text, and every fifth a file link on a line that names the document's own control file.
Sample randomDocument(std::uint32_t seed, int lines, int links, Rules rules) {
  std::mt19937 random(seed);
  const std::string base = "R" + std::to_string(seed);
  const auto namesItself = [](int n) { return n % 97 == 6; };
  std::vector<std::string> text;
  for (int n = 1; n <= lines; ++n)
    text.push_back(namesItself(n) ? base + ".QVF" : randomLine(random, rules));
  std::vector<std::string> control = {base + ".TXT", std::to_string(lines), std::to_string(links)};
  for (int k = 0; k < links; ++k) {
    int line = 1 + static_cast<int>(random() % static_cast<unsigned>(lines + 2));
    int first = 1 + static_cast<int>(random() % 70);
    int last = first + static_cast<int>(random() % 12);
    int target = static_cast<int>(random() % static_cast<unsigned>(lines));
    if (k % 5 == 4) {
      line = 6 + 97 * static_cast<int>(random() % static_cast<unsigned>(lines / 97));
      first = 1;
      last = static_cast<int>(base.size()) + 4;
      target = 0;
    }
    for (const int value : {line, first, last, target})
      control.push_back(std::to_string(value));
  }
  Sample d;
  d.name = base;
  d.control = base + ".QVF";
  d.text = base + ".TXT";
  d.files[d.text] = crlfLines(text);
  if (seed % 2) d.files[d.text].resize(d.files[d.text].size() - 2);  // no end to the last line
  d.files[d.control] = crlfLines(control);
  return d;
}

// The guide as it is bundled.
Sample guide() {
  Sample d;
  d.name = "GUIDE";
  d.control = "GUIDE.QVF";
  d.text = "GUIDE.TXT";
  for (const auto& entry : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "examples"))
    if (entry.is_regular_file()) d.files[entry.path().filename().string()] = readFile(entry.path());
  return d;
}

// An encoded text file of random lines: words, some of them links (a start marker with the key
// of one of a few links, the word, an end marker), target markers at the start of lines, lone
// CRs and NULs; with `strays`, now and then a marker byte alone, which the import refuses.
std::string randomEncodedFile(std::uint32_t seed, int lines, bool strays) {
  std::mt19937 random(seed);
  const auto key = [&] {
    return std::string{static_cast<char>(131 + random() % 7), static_cast<char>(131)};
  };
  static const char* const stray[] = {"\x01", "\x02", "\x7F"};
  std::string bytes;
  for (int n = 0; n < lines; ++n) {
    std::string line;
    if (random() % 9 == 0) line += "\x02" + key();
    const auto length = random() % 10 == 0 ? 66 + random() % 8 : random() % 60;
    std::size_t text = 0;
    while (text < length) {
      const auto pick = random() % 200;
      if (pick < 3) {
        const std::string word(1 + random() % 6, static_cast<char>('a' + random() % 26));
        line += "\x01" + key() + word + "\x7F";
        text += word.size();
      } else if (pick == 3) {
        line += random() % 2 ? "\r" : std::string(1, '\0');
      } else if (pick == 4 && strays) {
        line += stray[random() % 3];
      } else {
        line += static_cast<char>('a' + random() % 26);
        ++text;
      }
    }
    bytes += line + "\r\n";
  }
  return bytes;
}

class StreamedPathsTest : public ProgramTest {
 protected:
  void put(const Sample& d) {
    for (const auto& [name, bytes] : d.files)
      writeFile(name, bytes);
  }

  // The screen without blank rows, each row without its trailing blanks.
  std::string screenRecord() const {
    std::string out;
    for (int r = 1; r <= 25; ++r)
      if (const std::string t = trimmedRow(r); !t.empty())
        out += "  row " + std::to_string(r) + ": " + shown(t) + "\n";
    return out;
  }

  // The examination of the text as a new text file, up to the page or the repair's offer.
  std::string examination(const std::string& textName, std::uint32_t seed) {
    FaultyFiles reads(diskFiles);
    reads.shortenReads(seed);
    ScriptedKeys none(mouse);
    Program p{Platform{screen, none, mouse, reads, interpreter, video}};
    prepare(p);
    screen = TextScreen{};
    p.chosenFileName = textName;
    const bool page = runToCommandLoop(p, Step::examineTextFile) && waitingForCommand();
    std::string out = "examination of " + textName + ": " + (page ? "the page" : "the offer") +
                      ", " + std::to_string(p.document.lineCount) + " lines\n" + screenRecord();
    fs::remove(fs::path(textName).replace_extension(".QVF"));
    return out;
  }

  std::string check(const std::string& control, std::uint32_t seed) {
    FaultyFiles reads(diskFiles);
    reads.shortenReads(seed);
    std::ostringstream out, err;
    const int status = runCheck(reads, interpreter, control, out, err);
    return "--check " + control + ": status " + std::to_string(status) + "\n" + shown(out.str()) +
           shown(err.str());
  }

  std::string exportHtml(const std::string& control, std::uint32_t seed) {
    FaultyFiles reads(diskFiles);
    reads.shortenReads(seed);
    std::ostringstream out, err;
    const int status = runExportHtml(reads, interpreter, control, "site", "en", out, err);
    std::string record = "--export-html " + control + ": status " + std::to_string(status) + "\n" +
                         shown(out.str()) + shown(err.str());
    std::vector<std::string> pages;
    if (fs::is_directory("site"))
      for (const auto& entry : fs::directory_iterator("site"))
        pages.push_back(entry.path().filename().string());
    std::sort(pages.begin(), pages.end());
    for (const std::string& page : pages)
      record += "  " + page + ": " + digest(readFile(fs::path("site") / page)) + "\n";
    fs::remove_all("site");
    return record;
  }

  // A save of the control file and the encoded text file of the document as it is loaded.
  std::string encodedExport(const Sample& d, std::uint32_t seed) {
    FaultyFiles reads(diskFiles);
    reads.shortenReads(seed);
    ScriptedKeys spaces(mouse);
    spaces.add("    ");  // for the messages of links left out or changed
    Program p{Platform{screen, spaces, mouse, reads, interpreter, video}};
    prepare(p);
    screen = TextScreen{};
    p.document.controlFileName = d.control;
    const std::string etf = fs::path(d.control).replace_extension(".ETF").string();
    fs::remove(etf);
    std::string how = "written";
    try {
      if (run(p, Step::readControlFile) != Step::loadTextFile) return "the document did not open\n";
      loadTextFileData(p);
      encodeEtf(p);
    } catch (const EndProgram& e) {
      how = "the program ends with " + std::to_string(e.exitStatus);
    } catch (const ResumeAt& r) {
      how = std::string("resumes at ") + stepName(r.step);
    } catch (const ScriptExhausted&) {
      how = "waits for a key";
    }
    return "encoded export of " + d.control + ": " + how + ", " + etf + " " +
           (fs::exists(etf) ? digest(readFile(etf)) : "none") + "\n" + screenRecord();
  }

  // The import of an encoded text file over the document: the files it leaves.
  std::string encodedImport(const Sample& d, const std::string& etf, std::uint32_t seed) {
    FaultyFiles reads(diskFiles);
    reads.shortenReads(seed);
    ScriptedKeys none(mouse);
    Program p{Platform{screen, none, mouse, reads, interpreter, video}};
    prepare(p);
    screen = TextScreen{};
    p.chosenFileName = etf;
    std::string how;
    try {
      how = stepName(decodeEtf(p));
    } catch (const EndProgram& e) {
      how = "the program ends with " + std::to_string(e.exitStatus);
    } catch (const ResumeAt& r) {
      how = std::string("resumes at ") + stepName(r.step);
    } catch (const ScriptExhausted&) {
      how = "waits for a key";
    }
    std::string record = "encoded import of " + etf + ": " + how + "\n";
    for (const std::string& name : filesHere()) {
      const auto given = d.files.find(name);
      if (given == d.files.end() || given->first == d.text || given->first == d.control)
        record += "  " + name + ": " + digest(readFile(name)) + "\n";
    }
    return record + screenRecord();
  }

  // The record of every path on one document.
  std::string record(const Sample& d, std::uint32_t seed) {
    put(d);
    std::string out;
    // The examination sees the text as a new text file of its own, with CR LF and with LF.
    std::string text = d.files.at(d.text);
    writeFile("NEW.TXT", text);
    out += examination("NEW.TXT", seed);
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    writeFile("NEW.TXT", lf);
    out += examination("NEW.TXT", seed + 1);
    fs::remove("NEW.TXT");
    out += check(d.control, seed + 2);
    out += exportHtml(d.control, seed + 3);
    out += encodedExport(d, seed + 4);
    // The import of what the export wrote, then of random markers over the same document.
    const std::string etf = fs::path(d.control).replace_extension(".ETF").string();
    out += encodedImport(d, etf, seed + 5);
    put(d);
    writeFile(etf, randomEncodedFile(seed, 300, seed % 2 == 1));
    out += encodedImport(d, etf, seed + 6);
    return out;
  }

  void compareWithGolden(const Sample& d, std::uint32_t seed) {
    const std::string got = record(d, seed);
    const fs::path golden = fs::path(QV_SOURCE_DIR) / "tests/golden/streamed" / (d.name + ".txt");
    if (std::getenv("QV_RECORD_GOLDEN")) {
      fs::create_directories(golden.parent_path());
      writeFile(golden, got);
      return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_EQ(got, readFile(golden)) << d.name;
  }
};

TEST_F(StreamedPathsTest, TheGuideGivesTheBytesItGaveBefore) {
  compareWithGolden(guide(), 1);
}

TEST_F(StreamedPathsTest, RandomDocumentsGiveTheBytesTheyGaveBefore) {
  // Two texts that keep the line rules, so that the examination passes them; one that only the
  // examination and --check take.
  const std::pair<std::uint32_t, Rules> samples[] = {{11, Rules::oddBytesAndLongLines},
                                                     {12, Rules::oddBytes},
                                                     {13, Rules::kept},
                                                     {14, Rules::kept}};
  for (const auto& [seed, rules] : samples) {
    SCOPED_TRACE(seed);
    compareWithGolden(randomDocument(seed, 600 + static_cast<int>(seed) * 90, 40, rules), seed);
    for (const std::string& name : filesHere())
      fs::remove(name);
  }
}

}  // namespace
}  // namespace qv::test
