// The search, case-insensitive as it must be, from the first page of the 1 GB document for text
// that only its last line holds, against grep's fastest way through the same file in the same
// run: `LC_ALL=C grep -F -c`, which is case-sensitive.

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

int main() {
  const std::filesystem::path path = bench::bigDocument();
  const std::string name = path.filename().string();
  std::filesystem::current_path(path.parent_path());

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
  return 0;
}
