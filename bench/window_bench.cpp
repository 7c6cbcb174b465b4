// A reload of the line window around line 10,000,000 of a generated 1 GB document, against
// `wc -l` on the same file: one scan is all either needs.

#include "bench/bench_support.h"

int main() {
  using namespace qv;
  const std::string path = bench::bigDocument();
  bench::BenchProgram<> bench;
  Program& p = bench.p;
  DiskFiles& files = bench.files;
  Document& d = p.document;
  d.textFileName = path;

  // The line count and the first 32766 positions, as a load leaves them.
  {
    const Handle h = files.openInput(path);
    std::int64_t position = 0;
    while (!files.atEnd(h)) {
      if (d.lineCount < Document::maxLineOffsets)
        d.lineOffsets.push_back(static_cast<std::int32_t>(position + 1));
      files.readLine(h);
      position = files.position(h);
      ++d.lineCount;
    }
    files.close(h);
    d.lineOffsetCount = static_cast<std::int32_t>(d.lineOffsets.size());
  }
  const double ours = bench::bestSeconds([&] {
    d.lineCheckpoints.clear();  // measure the whole skip, not from a checkpoint
    d.topOffset = 10'000'000;
    reloadWindow(p);
  });
  if (lineText(d, 10'000'001).empty()) std::fprintf(stderr, "window is empty!\n");
  const double reference = bench::bestCommandSeconds("wc -l " + path);
  bench::row("reload around line 10,000,000 of 1 GB", ours, reference, "s", "wc -l", 1.0);
}
