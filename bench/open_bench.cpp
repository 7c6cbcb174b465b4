// Opening a generated 1 GB text file as a new document, to the first page, against `wc -l` on
// the same file; opening it through a control file (the loader alone); and the peak memory of a
// process that opens the 1 GB file against one that opens a 1 MB file.

#include "bench/bench_support.h"
#include "document/control_file.h"

namespace {

// The first page is on the screen when the command loop asks for a key.
struct FirstPageShown {};

struct FirstPageKeys : qv::KeySource {
  std::optional<qv::Key> poll() override { throw FirstPageShown{}; }
};

// A document of about `bytes` bytes of CR LF lines of 0 to 79 characters (every line follows
// the rules of a new text file), generated once into /tmp and reused.
std::string openableDocument(std::int64_t bytes) {
  const std::filesystem::path dir = "/tmp/quorvane-bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / ("openable-" + std::to_string(bytes) + ".txt");
  if (std::filesystem::exists(path)) return path.string();
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    static const char words[] = "a hypertext of plain lines, links and pages\f to read quickly ";
    std::uint32_t seed = 4711;
    std::string block;
    std::int64_t written = 0;
    while (written < bytes) {
      block.clear();
      while (block.size() < 65536) {
        seed = seed * 1103515245u + 12345u;
        const int length = static_cast<int>((seed >> 16) % 80);
        for (int i = 0; i < length; ++i)
          block += words[(i + (seed >> 8)) % (sizeof words - 1)];
        block += "\r\n";
      }
      const auto keep = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), bytes - written));
      const auto end = block.rfind("\r\n", keep - 2);
      out.write(block.data(), static_cast<std::streamsize>(end + 2));
      written += static_cast<std::int64_t>(end + 2);
      if (keep < block.size()) break;
    }
  }
  std::filesystem::rename(partial, path);
  return path.string();
}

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
    p.document.controlFileName = "/tmp/quorvane-bench/OPEN.QVF";
    writeControlFile(p);
    first = Step::readControlFile;
  }
  try {
    runProgram(p, first);
  } catch (const FirstPageShown&) {
  }
  if (bench.screen.rowText(25).find("<Q>uit") == std::string::npos)
    std::fprintf(stderr, "open_bench: no first page for %s\n", textFile.c_str());
  return p.document.lineCount;
}

// The peak resident memory, in MB, of a child process that opens the file.
double peakMegabytes(const std::string& textFile) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    openToFirstPage(textFile, false);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main() {
  using namespace qv;
  const std::string big = openableDocument(std::int64_t{1} << 30);
  const std::string small = openableDocument(std::int64_t{1} << 20);
  const double reference = bench::bestCommandSeconds("wc -l " + big);
  const double newFile = bench::bestSeconds([&] { openToFirstPage(big, false); });
  bench::row("first page of a 1 GB new text file", newFile, reference, "s", "wc -l", 2.0);
  openToFirstPage(big, true);  // counts the lines for the control file once
  const double controlFile = bench::bestSeconds([&] { openToFirstPage(big, true); });
  bench::row("first page of a 1 GB text through its control file", controlFile, reference, "s",
             "wc -l", 2.0);
  const double bigPeak = peakMegabytes(big);
  const double smallPeak = peakMegabytes(small);
  bench::row("peak memory opening 1 GB vs opening 1 MB", bigPeak, smallPeak, "MB", "1 MB file",
             1.1);
}
