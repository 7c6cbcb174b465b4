// Search and End in a 1 GB document, against grep and wc on the same file in the same run.
// Prints rows "benchmark | ours | reference | ratio" (times in seconds; ratio = ours / reference).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "browser/command_loop.h"
#include "browser/search.h"

namespace {

using namespace qv;

constexpr std::int64_t documentBytes = std::int64_t{1} << 30;
const char* const lastLine = "The final word is quartz zebrafish, found nowhere else.";
const char* const searchFor = "quartz zebra";

class ScriptKeys : public KeySource {
 public:
  std::optional<Key> poll() override {
    if (keys.empty()) return std::nullopt;
    const Key key = keys.front();
    keys.pop_front();
    return key;
  }
  std::deque<Key> keys;
};

// Lines of ordinary words, CR LF, 1 GB in all, the search text only on the last line.
std::filesystem::path makeDocument() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvane-bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "SEARCH1G.TXT";
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size >= static_cast<std::uintmax_t>(documentBytes)) return path;
  static const char* const words[] = {"the", "reader", "pages", "through", "a",     "long", "text",
                                      "of",  "plain",  "lines", "with",    "links", "and",  "words",
                                      "to",  "marks",  "every", "window",  "holds", "seven"};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  std::int64_t written = 0;
  std::uint32_t state = 12345;
  while (written < documentBytes - 100) {
    std::string line;
    const std::size_t length = 20 + (state >> 8) % 55;
    while (line.size() < length) {
      state = state * 1103515245 + 12345;
      line += words[(state >> 16) % 20];
      line += ' ';
    }
    line.resize(std::min<std::size_t>(line.size(), 79));
    block += line;
    block += "\r\n";
    if (block.size() > (1 << 20)) {
      out << block;
      written += static_cast<std::int64_t>(block.size());
      block.clear();
    }
  }
  block += lastLine;
  block += "\r\n";
  out << block;
  return path;
}

// The document as the loader leaves it: window, line positions, counts.
void openDocument(Program& p, const std::string& name) {
  Document& d = p.document;
  createEmptyDocument(d);
  d.textFileName = name;
  d.controlFileName = "SEARCH1G.QVF";
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + name);
  std::vector<char> buffer(1 << 20);
  std::string pending;
  std::int32_t line = 0;
  std::int64_t start = 0;  // position of the current line
  std::int64_t at = 0;
  d.lineOffsets.clear();
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i, ++at) {
      const char c = buffer[i];
      if (c == '\n') {
        ++line;
        if (line <= Document::maxLineOffsets)
          d.lineOffsets.push_back(static_cast<std::int32_t>(start + 1));
        if (line <= Document::windowCapacity) {
          pending.pop_back();  // the CR
          d.windowLines[static_cast<std::size_t>(line - 1)] = pending;
        }
        pending.clear();
        start = at + 1;
      } else if (line < Document::windowCapacity) {
        pending += c;
      }
    }
  }
  std::fclose(file);
  d.lineCount = line;
  d.lineOffsetCount = std::min(line, Document::maxLineOffsets);
  d.windowFirst = 1;
  d.windowLast = std::min(line, Document::windowCapacity);
  d.topOffset = 0;
  d.lineCheckpoints.clear();
  p.view.cursorRow = 1;
  p.view.cursorColumn = 1;
  p.view.legendText = commandBar;
  p.view.commandBarText = commandBar;
  p.trapInstalled = true;
}

double seconds(const auto& work) {
  const auto begin = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main() {
  const std::filesystem::path path = makeDocument();
  const std::string name = path.filename().string();
  std::filesystem::current_path(path.parent_path());

  bench::BenchProgram<ScriptKeys> bench;
  Program& p = bench.p;
  ScriptKeys& keys = bench.keys;
  openDocument(p, name);
  const std::int32_t lineCount = p.document.lineCount;

  // Warm the page cache so that both sides read from memory.
  std::system(("cat " + name + " > /dev/null").c_str());

  for (const char c : std::string(searchFor))
    keys.keys.push_back(charKey(c));
  keys.keys.push_back(keys::enter);
  Step next = Step::endProgram;
  const double ourSearch = seconds([&] { next = searchCommand(p); });
  if (next != Step::drawPage || p.document.topOffset != lineCount - 1) {
    std::fprintf(stderr, "search ended at topOffset %d, expected %d\n", p.document.topOffset,
                 lineCount - 1);
    return 1;
  }
  const double grep = seconds([&] {
    std::system(
        ("LC_ALL=C grep -F -i -m1 -n '" + std::string(searchFor) + "' " + name + " > /dev/null")
            .c_str());
  });
  bench::row("search 1 GB for its last line", ourSearch, grep, "s", "grep -F -i -m1 -n", 0.5);

  openDocument(p, name);
  keys.keys.push_back(keys::end);
  const double ourEnd = seconds([&] {
    for (Step step = Step::waitForCommand; step != Step::placeCursor;)
      step = run(p, step);
  });
  if (p.document.topOffset != lineCount - 24 || p.document.windowLast != lineCount) {
    std::fprintf(stderr, "End ended at topOffset %d\n", p.document.topOffset);
    return 1;
  }
  const double wc = seconds([&] { std::system(("wc -l " + name + " > /dev/null").c_str()); });
  bench::row("End on the first page of 1 GB", ourEnd, wc, "s", "wc -l", 1.0);
  return 0;
}
