// Decoding and encoding an encoded text file of 100,000 lines with 2000 links, against writing
// and syncing the same output bytes with `dd conv=fsync` (the text and the control file for
// the decoder, the encoded file for the encoder): the floor for a write that a crash cannot
// leave half done.

#include "bench/bench_support.h"
#include "document/etf.h"

namespace {

constexpr std::int32_t lines = 100'000;
constexpr std::int32_t links = 2000;

// The text, its control file and the document the loaders would make of them.
void makeDocument(qv::Document& d) {
  std::ofstream text("BENCH.TXT", std::ios::binary | std::ios::trunc);
  static const char words[] = "the quick brown fox jumps over a lazy dog and reads hypertext ";
  std::uint32_t seed = 12345;
  for (std::int32_t i = 0; i < lines; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int length = 20 + static_cast<int>((seed >> 16) % 60);
    std::string line;
    for (int c = 0; c < length; ++c)
      line += words[(c + (seed >> 8)) % (sizeof words - 1)];
    text << line << "\r\n";
  }
  qv::createEmptyDocument(d);
  d.textFileName = "BENCH.TXT";
  d.controlFileName = "BENCH.QVF";
  d.lineCount = lines;
  for (std::int32_t n = 1; n <= links; ++n) {
    seed = seed * 1103515245u + 12345u;
    qv::Link& l = qv::link(d, n);
    l.linkLine = n * (lines / links) - 7;
    l.linkFirstColumn = static_cast<std::int16_t>(1 + n % 10);
    l.linkLastColumn = static_cast<std::int16_t>(l.linkFirstColumn + 5);
    l.linkTarget = static_cast<std::int32_t>((seed >> 8) % lines);
  }
  d.linkCount = links;
  std::ofstream control("BENCH.QVF", std::ios::binary | std::ios::trunc);
  control << "BENCH.TXT\r\n" << lines << "\r\n0\r\n";
}

// Both figures for the document in `dir`; `where` names the file system in the table.
void measure(const std::filesystem::path& dir, const std::string& where) {
  using namespace qv;
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  bench::BenchProgram<> bench;
  Program& p = bench.p;
  makeDocument(p.document);
  const Document made = p.document;

  const double encoding = bench::bestSeconds([&] {
    p.document = made;
    encodeEtf(p);
  });
  const auto size = [](const char* name) { return std::filesystem::file_size(name); };
  if (size("BENCH.ETF") < size("BENCH.TXT")) bench::failedCheck("the encoded file is too short");
  const double encodeReference =
      bench::bestCommandSeconds("dd if=BENCH.ETF of=REF.ETF bs=1M conv=fsync status=none");

  p.chosenFileName = "BENCH.ETF";
  const double decoding = bench::bestSeconds([&] {
    if (decodeEtf(p) != Step::loadTextFile) bench::failedCheck("decoding failed");
  });
  if (p.document.linkCount != links || p.document.lineCount != lines)
    bench::failedCheck("decoded " + std::to_string(p.document.lineCount) + " lines and " +
                       std::to_string(p.document.linkCount) + " links");
  const double decodeReference = bench::bestCommandSeconds(
      "dd if=BENCH.TXT of=REF.TXT bs=1M conv=fsync status=none && "
      "dd if=BENCH.QVF of=REF.QVF bs=1M conv=fsync status=none");
  std::filesystem::remove("REF.ETF");
  std::filesystem::remove("REF.TXT");
  std::filesystem::remove("REF.QVF");

  bench::row("decode an ETF, 100,000 lines, 2000 links (" + where + ")", decoding, decodeReference,
             "s", "dd conv=fsync, same bytes", 1.5);
  bench::row("encode the same document (" + where + ")", encoding, encodeReference, "s",
             "dd conv=fsync, same bytes", 1.5,
             "the profile: the file's bytes are handed to the disk a megabyte at a time as "
             "they are encoded, so its sync waits for the last one, where dd's waits for all "
             "5 MB; the sync of its directory for the name it takes is 0.3 ms more; the rest is "
             "the encoding itself, the text read (twice when a link's destination comes before "
             "it) and every line looked at for its links, where dd only copies");
}

}  // namespace

int main() {
  // On disk every file the program writes is synced before it replaces the old one, which
  // alone costs more than the reference; in memory the figures show the work itself.
  measure("/tmp/quorvane-bench/etf", "disk, synced");
  if (std::filesystem::is_directory("/dev/shm")) {
    measure("/dev/shm/quorvane-bench-etf", "tmpfs");
    std::filesystem::current_path("/");
    std::filesystem::remove_all("/dev/shm/quorvane-bench-etf");  // it holds memory
  }
}
