// The search, case-insensitive as it must be, from the first page of the documents of 1 MB,
// 100 MB and 1 GB for text that only their last line holds, against grep's fastest way through the
// same file in the same run: `LC_ALL=C grep -F -c`, which is case-sensitive.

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
#include "document/text_import.h"

namespace {

using namespace qv;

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

double seconds(const auto& work) {
  const auto begin = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

// A text of about `megabytes` MB of 60-character lines of common letters without the search
// text's rarest letter (Z) or Q, the search text on its last line; made once.
std::int32_t makeRareLetterText(const std::filesystem::path& path, int megabytes) {
  const std::string filler = "the rare letter of the search text is never here, nor in this ";
  const std::int32_t lines = static_cast<std::int32_t>(std::int64_t{megabytes} * 1'000'000 / 62);
  const auto expected = static_cast<std::uintmax_t>(lines) * 62;
  std::error_code error;
  if (std::filesystem::file_size(path, error) == expected && !error) return lines;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  for (std::int32_t n = 1; n <= lines; ++n) {
    block += n == lines ? bench::bigLine(bench::bigLineCount) : filler.substr(0, 60);
    block += "\r\n";
    if (block.size() >= (1 << 20) || n == lines) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  return lines;
}

// The search from the first page for the text on the last line, best of three, against grep.
void searchRow(const std::string& title, const std::string& name, std::int32_t lineCount) {
  bench::BenchProgram<ScriptKeys> bench;
  Program& p = bench.p;
  Document& d = p.document;
  createEmptyDocument(d);
  d.textFileName = name;
  d.controlFileName = "SEARCH.QVF";
  d.lineCount = lineCount;
  loadTextFileData(p);
  p.view.legendText = commandBar;
  p.view.commandBarText = commandBar;
  p.trapInstalled = true;
  double ours = 1e30;
  for (int run = 0; run < 3; ++run) {
    d.topOffset = 0;
    p.view.cursorRow = 1;
    p.view.cursorColumn = 1;
    p.searchText.clear();
    for (const char c : std::string(bench::bigSearchText))
      bench.keys.keys.push_back(charKey(c));
    bench.keys.keys.push_back(keys::enter);
    reloadWindow(p);
    Step next = Step::endProgram;
    ours = std::min(ours, seconds([&] { next = searchCommand(p); }));
    if (next != Step::drawPage || d.topOffset != d.lineCount - 1 || p.view.cursorColumn != 36)
      bench::failedCheck(title + ": the search ended at topOffset " + std::to_string(d.topOffset));
  }
  const std::string grep =
      "LC_ALL=C grep -F -c '" + std::string(bench::bigSearchText) + "' " + name;
  bench::row(title, ours, bench::bestCommandSeconds(grep), "s", "LC_ALL=C grep -F -c", 1.0);
}

int main() {
  const std::filesystem::path path = bench::bigDocument();
  const std::string name = path.filename().string();
  std::filesystem::current_path(path.parent_path());
  for (const bench::DocumentSize& size : bench::documentSizes) {
    if (size.lines == bench::bigLineCount) continue;  // below, from its first page as loaded
    const std::string text = std::filesystem::path(bench::documentOfSize(size)).filename();
    if (std::system(("cat " + text + " > /dev/null").c_str()) != 0) bench::failedCheck("cat");
    searchRow(std::string("search ") + size.name + " for text on its last line, from the top", text,
              size.lines);
  }

  bench::BenchProgram<ScriptKeys> bench;
  Program& p = bench.p;
  Document& d = p.document;
  createEmptyDocument(d);
  d.textFileName = name;
  d.controlFileName = "BIG.QVF";
  d.lineCount = bench::bigLineCount;
  loadTextFileData(p);
  p.view.legendText = commandBar;
  p.view.commandBarText = commandBar;
  p.trapInstalled = true;

  // Best of three, from the first page each time; the search text is typed and Enter pressed.
  double ours = 1e30;
  for (int run = 0; run < 3; ++run) {
    d.topOffset = 0;
    d.windowFirst = 1;
    d.windowLast = Document::windowCapacity;
    p.view.cursorRow = 1;
    p.view.cursorColumn = 1;
    p.searchText.clear();
    for (const char c : std::string(bench::bigSearchText))
      bench.keys.keys.push_back(charKey(c));
    bench.keys.keys.push_back(keys::enter);
    reloadWindow(p);
    Step next = Step::endProgram;
    ours = std::min(ours, seconds([&] { next = searchCommand(p); }));
    if (next != Step::drawPage || d.topOffset != d.lineCount - 1 || p.view.cursorColumn != 36)
      bench::failedCheck("the search ended at topOffset " + std::to_string(d.topOffset));
  }
  const std::string grep =
      "LC_ALL=C grep -F -c '" + std::string(bench::bigSearchText) + "' " + name;
  const double reference = bench::bestCommandSeconds(grep);
  bench::row("search 1 GB for text on its last line, from the top", ours, reference, "s",
             "LC_ALL=C grep -F -c", 1.0);
  for (const int megabytes : {1, 100, 310}) {
    const std::string rare = "RARE" + std::to_string(megabytes) + ".TXT";
    const std::int32_t lines = makeRareLetterText(rare, megabytes);
    if (std::system(("cat " + rare + " > /dev/null").c_str()) != 0) bench::failedCheck("cat");
    searchRow("search " + std::to_string(megabytes) + " MB whose rare letter never occurs", rare,
              lines);
  }
  return 0;
}
