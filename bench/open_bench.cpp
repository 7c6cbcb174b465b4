// Opening the documents of 1 MB, 100 MB and 1 GB as a new text file (the examination and the
// load in one pass), to the first page, against `wc -l` on the same file; and opening each
// through a control file (the loader alone).

#include <algorithm>

#include "bench/bench_support.h"
#include "document/control_file.h"

namespace {

// The first page is on the screen when the command loop asks for a key.
struct FirstPageShown {};

struct FirstPageKeys : qv::KeySource {
  std::optional<qv::Key> poll() override { throw FirstPageShown{}; }
};

// Opens the file as a new text file (or, given its line count, through a control file naming
// it) up to the first page. Returns the line count, to check that the run did the work.
std::int32_t openToFirstPage(const std::string& textFile, std::int32_t throughControlFile = 0) {
  using namespace qv;
  bench::BenchProgram<FirstPageKeys> bench;
  Program& p = bench.p;
  p.view.legendText = commandBar;
  p.trapInstalled = true;
  Step first = Step::examineTextFile;
  p.chosenFileName = textFile;
  if (throughControlFile > 0) {
    p.document.textFileName = textFile;
    p.document.lineCount = throughControlFile;
    p.document.controlFileName = (bench::benchDirectory() / "OPEN.QVF").string();
    writeControlFile(p);
    first = Step::readControlFile;
  }
  try {
    runProgram(p, first);
  } catch (const FirstPageShown&) {
  }
  if (bench.screen.rowText(25).find("<Q>uit") == std::string::npos ||
      bench.screen.rowText(1).substr(0, 60) != bench::bigLine(1))
    bench::failedCheck("no first page for " + textFile);
  return p.document.lineCount;
}

}  // namespace

// What the profile showed, for a row that misses its goal.
const char* const openNote =
    "the profile: about 60% (the loader alone 74%) the kernel's copy of the reads and its "
    "page-cache look-ups, as for wc (77%, its own count 2-5%); 19-24% the 64-byte line count, "
    "which notes the bytes above 7Fh as it goes, so the UTF-8 check makes no pass of its own; "
    "reads of 16 KB to 1 MB and a file mapped in windows of 128 KB to 4 MB were no faster than "
    "128 KB reads, and the ratio moves by 20% from run to run on a shared machine";

int main() {
  using namespace qv;
  for (const bench::DocumentSize& size : bench::documentSizes) {
    const std::string text = bench::documentOfSize(size);
    // The three in turn, round after round, each the best of its rounds: so that a change of
    // the machine's state meets all three.
    const auto openNew = [&] {
      if (openToFirstPage(text) != size.lines)
        bench::failedCheck("the new text file has the wrong line count");
    };
    const auto openThroughControlFile = [&] {
      if (openToFirstPage(text, size.lines) != size.lines)
        bench::failedCheck("the control file's text has the wrong line count");
    };
    double reference = 1e30;
    double newFile = 1e30;
    double controlFile = 1e30;
    for (int round = 0; round < 5; ++round) {
      reference = std::min(reference, bench::bestCommandSeconds("wc -l " + text, 1));
      newFile = std::min(newFile, bench::bestSeconds(openNew, 1));
      controlFile = std::min(controlFile, bench::bestSeconds(openThroughControlFile, 1));
    }
    bench::row(std::string("new text file of ") + size.name + ", start to first page", newFile,
               reference, "s", "wc -l", 1.0, openNote);
    bench::row("  the same text through its control file", controlFile, reference, "s", "wc -l",
               1.0, openNote);
  }
  return 0;
}
