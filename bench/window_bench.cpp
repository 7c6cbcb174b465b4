// The window reload around line 10,000,000 of the 1 GB document. Without a checkpoint it
// reads forward from line 32766, the last line with a table entry, and counts the line ends of
// about 618 MB; the reference reads the same bytes and counts their line ends too
// (`tail -c +START | head -c LENGTH | wc -l`). From its checkpoint the reload reads fewer than
// 4096 + 750 lines; that row is measured against the 20 ms that a key may take.

#include "bench/bench_support.h"
#include "document/text_import.h"

int main() {
  using namespace qv;
  const std::string path = bench::bigDocument();
  bench::BenchProgram<> bench;
  Program& p = bench.p;
  Document& d = p.document;
  createEmptyDocument(d);
  d.textFileName = path;
  d.controlFileName = "BIG.QVF";
  d.lineCount = bench::bigLineCount;
  loadTextFileData(p);  // the window, the line positions and the checkpoints
  const std::vector<std::int64_t> checkpoints = d.lineCheckpoints;
  if (checkpoints.size() != static_cast<std::size_t>((d.lineCount - 32766) / 4096))
    bench::failedCheck("the load gathered " + std::to_string(checkpoints.size()) + " checkpoints");

  constexpr std::int32_t top = 10'000'000;
  const auto reload = [&] {
    d.topOffset = top;
    reloadWindow(p);
    if (lineText(d, top + 1) != bench::bigLine(top + 1)) bench::failedCheck("the reloaded window");
  };
  const double fromLastEntry = bench::bestSeconds([&] {
    d.lineCheckpoints.clear();
    reload();
  });
  // The bytes from line 32766 to the end of the window, as the line lengths give them.
  const std::int64_t start = static_cast<std::int64_t>(32766 - 1) * 62;
  const std::int64_t length = static_cast<std::int64_t>(d.windowLast) * 62 - start;
  const double reference =
      bench::bestCommandSeconds("tail -c +" + std::to_string(start + 1) + " " + path +
                                " | head -c " + std::to_string(length) + " | wc -l");
  bench::row("reload at line 10,000,000 from line 32766", fromLastEntry, reference, "s",
             "tail|head|wc -l, same bytes", 1.0);

  const double fromCheckpoint = bench::bestSeconds([&] {
    d.lineCheckpoints = checkpoints;
    reload();
  });
  bench::limitRow("  the same reload from its checkpoint", fromCheckpoint * 1000, 20, "ms",
                  "limit");
  return 0;
}
