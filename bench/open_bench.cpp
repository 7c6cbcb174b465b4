// Opening the 1 GB document as a new text file (the examination and the load in one pass), to
// the first page, against `wc -l` on the same file; and opening it through a control file (the
// loader alone).

#include "bench/bench_support.h"
#include "document/control_file.h"

namespace {

// The first page is on the screen when the command loop asks for a key.
struct FirstPageShown {};

struct FirstPageKeys : qv::KeySource {
  std::optional<qv::Key> poll() override { throw FirstPageShown{}; }
};

// Opens the file as a new text file (or through a control file naming it) up to the first
// page. Returns the line count, to check that the run did the work.
std::int32_t openToFirstPage(const std::string& textFile, bool throughControlFile) {
  using namespace qv;
  bench::BenchProgram<FirstPageKeys> bench;
  Program& p = bench.p;
  p.view.legendText = commandBar;
  p.trapInstalled = true;
  Step first = Step::examineTextFile;
  p.chosenFileName = textFile;
  if (throughControlFile) {
    static std::int32_t lineCount = 0;
    if (lineCount == 0) lineCount = openToFirstPage(textFile, false);
    p.document.textFileName = textFile;
    p.document.lineCount = lineCount;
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

int main() {
  using namespace qv;
  const std::string big = bench::bigDocument();
  const double reference = bench::bestCommandSeconds("wc -l " + big);
  const double newFile = bench::bestSeconds([&] {
    if (openToFirstPage(big, false) != bench::bigLineCount)
      bench::failedCheck("the new text file has the wrong line count");
  });
  bench::row("new text file of 1 GB, start to first page", newFile, reference, "s", "wc -l", 1.0);
  const double controlFile = bench::bestSeconds([&] {
    if (openToFirstPage(big, true) != bench::bigLineCount)
      bench::failedCheck("the control file's text has the wrong line count");
  });
  bench::row("the same text through its control file", controlFile, reference, "s", "wc -l", 1.0);
  return 0;
}
