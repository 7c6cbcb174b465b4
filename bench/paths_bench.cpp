// The paths that read or write a whole document, each in a process of its own so that its
// peak resident memory is its own, at 1 MB, 100 MB and 1 GB, beside its reference in the same
// run: the examination of a text file of LF lines up to the repair's offer and --check against
// `wc -l`, --export-html against `dd conv=fsync` of the bytes it wrote, the encoded text file's
// export and import against `dd conv=fsync` of theirs. Memory is flat when the peak for 1 GB
// is within 1.05 times the peak for 1 MB and under 8 MB. QV_PATHS_ONLY=WORD runs only the
// rows whose name holds WORD ("encoded", "--check"); QV_PATHS_QUICK=1 smaller sizes.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "bench/bench_support.h"
#include "document/etf.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  double seconds = 0;
  double peakMegabytes = 0;
};

// Runs `work` in a child process; its time and its own peak resident memory.
Run inChild(const std::function<int()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::fflush(stdout);
    ::_exit(work());
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    qv::bench::failedCheck("a measured run failed (status " + std::to_string(status) + ")");
  return {took.count(), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

Run command(const std::string& line) {
  return inChild([&] {
    ::execl("/bin/sh", "sh", "-c", (line + " >/dev/null 2>&1").c_str(), nullptr);
    return 127;
  });
}

// The best time of `runs`, with the median of their peaks: the kernel counts a process's
// resident pages per processor and adds them up only now and then, so the same run's peak is
// off by up to 0.2 MB either way from one run to the next (the page faults are the same).
Run best(const std::function<Run()>& once, int runs) {
  Run result{1e30, 0};
  std::vector<double> peaks;
  for (int i = 0; i < runs; ++i) {
    const Run r = once();
    result.seconds = std::min(result.seconds, r.seconds);
    peaks.push_back(r.peakMegabytes);
  }
  std::sort(peaks.begin(), peaks.end());
  result.peakMegabytes = peaks[peaks.size() / 2];
  return result;
}

// Ours and the reference in turn, `runs` rounds, each the best of its rounds: so that a change
// of the machine's state (the shared disk above all) meets both.
std::pair<Run, Run> bestInTurn(const std::function<Run()>& ours,
                               const std::function<Run()>& reference, int runs) {
  std::vector<Run> mine;
  std::vector<Run> theirs;
  for (int i = 0; i < runs; ++i) {
    mine.push_back(ours());
    theirs.push_back(reference());
  }
  const auto bestOf = [](const std::vector<Run>& all) {
    std::size_t next = 0;
    return best([&] { return all[next++]; }, static_cast<int>(all.size()));
  };
  return {bestOf(mine), bestOf(theirs)};
}

// A text of `bytes` bytes of 60-character lines ended by `lineEnd`, with its control file.
std::string makeText(const std::string& name, std::int64_t bytes, const std::string& lineEnd,
                     int links) {
  const fs::path path = qv::bench::benchDirectory() / name;
  const std::int64_t perLine = 60 + static_cast<std::int64_t>(lineEnd.size());
  const std::int64_t lines = bytes / perLine;
  std::error_code error;
  if (fs::file_size(path, error) != static_cast<std::uintmax_t>(lines * perLine) || error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block;
    for (std::int64_t n = 1; n <= lines; ++n) {
      block += qv::bench::bigLine(static_cast<std::int32_t>(n)) + lineEnd;
      if (block.size() >= (1 << 20) || n == lines) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        block.clear();
      }
    }
  }
  // Both programs read the text from the page cache: the reference, measured first, would
  // otherwise read it from the disk.
  if (std::system(("cat " + path.string() + " > /dev/null").c_str()) != 0)
    qv::bench::failedCheck("cat " + path.string());
  std::string base = name.substr(0, name.find('.'));
  std::ofstream control(qv::bench::benchDirectory() / (base + ".QVF"),
                        std::ios::binary | std::ios::trunc);
  control << name << "\r\n" << lines << "\r\n" << links << "\r\n";
  for (int k = 1; k <= links; ++k)  // "Line" on every (lines / links)th line, to a line further on
    control << k * (lines / links) << "\r\n1\r\n4\r\n"
            << (k * (lines / links) + 7) % lines << "\r\n";
  return path.string();
}

std::string sizeName(std::int64_t bytes) {
  if (bytes >= (1 << 30)) return std::to_string(bytes >> 30) + " GB";
  return std::to_string(bytes / 1'000'000) + " MB";
}

struct FlatCheck {
  std::string what;
  double small = 0;
  double large = 0;
};

void memoryRow(const FlatCheck& c) {
  const double ratio = c.small > 0 ? c.large / c.small : 0;
  const bool flat = ratio <= 1.05 && c.large < 8;
  std::printf("%-52s | %10.2f MB  | %10.2f MB   %-28s | %7.3f | <= 1.05, < 8 MB%s\n",
              (c.what + ": peak memory, 1 GB vs 1 MB").c_str(), c.large, c.small,
              "(the same path at 1 MB)", ratio, flat ? "" : "  MISSED");
  std::fflush(stdout);
}

// A row against its goal of 1.5; a row that misses it is followed by `why`, what the profile
// of that path showed.
void timeRow(const std::string& name, const Run& ours, const Run& reference,
             const std::string& referenceName, const std::string& why = {}) {
  qv::bench::row(name + " (peak " + std::to_string(static_cast<int>(ours.peakMegabytes * 10) / 10) +
                     "." + std::to_string(static_cast<int>(ours.peakMegabytes * 10) % 10) + " MB)",
                 ours.seconds, reference.seconds, "s", referenceName, 1.5, why);
}

// What the profiles showed, for the rows that miss their goal (the small documents).
const char* const checkNote =
    "the profile: the start of the program alone takes as long as all of wc -l (the loader, with "
    "ncursesw and tinfo that the check never uses); the check of 1 MB is 0.6 ms warm, 0.9 ms in "
    "a fresh process: the control file's 8000 lines, the 2000 link lines, 200 page faults to wc's "
    "85, the kernel's copy of the megabyte";
const char* const exportNote =
    "the profile: 9 pages, 10 new files where dd rewrites one, each made with six system "
    "calls (stat, open, write, link, rename, close) and a new inode; one syncfs for all of "
    "them, or, while the system has over 4 MB of other programs' data to write (which a syncfs "
    "waits for), each file's own fsync; 7 to 10 ms of CPU, half of it the kernel's, spread "
    "over the walk (the control file's 8000 lines), the text read twice and the HTML; at 1 GB, "
    "8700 pages, the times of both vary by half from run to run on the shared disk";

std::string quorvane() {
  const char* given = std::getenv("QV_BINARY");
  return given && *given ? given : (fs::current_path() / "build" / "quorvane").string();
}

}  // namespace

int main() {
  using namespace qv;
  const std::string program = quorvane();
  const fs::path dir = bench::benchDirectory();
  std::vector<std::int64_t> sizes = {1'000'000, 100'000'000, 1'073'741'824};
  if (std::getenv("QV_PATHS_QUICK")) sizes = {1'000'000, 10'000'000, 30'000'000};  // a try-out
  // QV_PATHS_ONLY=encoded (a word of the rows' names) runs only the rows that hold it.
  const char* only = std::getenv("QV_PATHS_ONLY");
  const auto wanted = [&](const std::string& path) {
    return !only || !*only || path.find(only) != std::string::npos;
  };
  std::vector<FlatCheck> flat = {{"examination of LF text"},
                                 {"--check"},
                                 {"--export-html"},
                                 {"encoded file export"},
                                 {"encoded file import"}};
  const auto note = [&](std::size_t path, std::size_t size, const Run& run) {
    if (size == 0) flat[path].small = run.peakMegabytes;
    if (size == 2) flat[path].large = run.peakMegabytes;
  };
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    const std::int64_t bytes = sizes[s];
    const int runs = 3;
    const std::string size = sizeName(bytes);
    const std::string tag = std::to_string(s);

    // The examination of LF text, from the name to the repair's offer.
    if (wanted("examination of LF text")) {
      const std::string lf = makeText("LF" + tag + ".TXT", bytes, "\n", 0);
      const auto [examination, wc] = bestInTurn(
          [&] {
            return inChild([&] {
              struct OfferKeys : KeySource {
                std::optional<Key> poll() override { throw 0; }
              };
              bench::BenchProgram<OfferKeys> b;
              b.p.trapInstalled = true;
              b.p.chosenFileName = lf;
              try {
                runProgram(b.p, Step::examineTextFile);
              } catch (int) {
              }
              return b.screen.rowText(4).find("ATTENTION") != std::string::npos ? 0 : 1;
            });
          },
          [&] { return command("wc -l " + lf); }, runs);
      timeRow("examination of LF text, " + size + ", to the offer", examination, wc, "wc -l");
      note(0, s, examination);
    }

    // --check and --export-html of CR LF text with 2000 links.
    const std::string crlf = makeText("CR" + tag + ".TXT", bytes, "\r\n", 2000);
    if (wanted("--check")) {
      const auto [check, wcCrlf] = bestInTurn(
          [&] { return command("cd " + dir.string() + " && " + program + " --check CR" + tag); },
          [&] { return command("wc -l " + crlf); }, runs);
      timeRow("--check, " + size, check, wcCrlf, "wc -l", checkNote);
      note(1, s, check);
    }

    if (wanted("--export-html")) {
      const fs::path site = dir / ("site" + tag);
      const auto [exported, dd] = bestInTurn(
          [&] {
            fs::remove_all(site);
            return command("cd " + dir.string() + " && " + program + " --export-html CR" + tag +
                           " " + site.string());
          },
          [&] {
            return command("cat " + site.string() + "/*.html | dd of=" + (dir / "dd.out").string() +
                           " bs=1M conv=fsync");
          },
          runs);
      timeRow("--export-html, " + size, exported, dd, "dd conv=fsync", exportNote);
      note(2, s, exported);
      fs::remove_all(site);
    }

    // The encoded text file: export, then import of what was exported.
    if (!wanted("encoded file")) continue;
    const fs::path etfDir = dir / ("etf" + tag);
    fs::create_directories(etfDir);
    fs::copy_file(crlf, etfDir / "CR.TXT", fs::copy_options::overwrite_existing);
    // The copy is written out now: left to the system, its gigabyte would be written while a
    // later row runs (some 30 s on), and be measured there.
    const int copied = ::open((etfDir / "CR.TXT").c_str(), O_RDONLY);
    if (copied < 0 || ::fsync(copied) != 0) qv::bench::failedCheck("the copy of the text");
    ::close(copied);
    std::ofstream(etfDir / "CR.QVF", std::ios::binary | std::ios::trunc)
        << "CR.TXT\r\n"
        << bytes / 62 << "\r\n0\r\n";
    const auto inEtfDir = [&](const std::function<int(Program&)>& work) {
      return inChild([&] {
        fs::current_path(etfDir);
        bench::BenchProgram<> b;
        b.p.trapInstalled = true;
        return work(b.p);
      });
    };
    const std::int64_t lines = bytes / 62;
    const auto [encoded, ddEncoded] = bestInTurn(
        [&] {
          return inEtfDir([&](Program& p) {
            Document& d = p.document;
            createEmptyDocument(d);
            d.textFileName = "CR.TXT";
            d.controlFileName = "CR.QVF";
            d.lineCount = static_cast<std::int32_t>(lines);
            // Every other link goes back to a line before it, so that the lines links stand
            // on are read ahead first (a target marker comes before its link).
            for (std::int32_t n = 1; n <= 2000; ++n) {
              Link& l = link(d, n);
              l.linkLine = static_cast<std::int32_t>(n * (lines / 2000));
              l.linkFirstColumn = 1;
              l.linkLastColumn = 4;
              l.linkTarget = static_cast<std::int32_t>(n % 2 ? (n * (lines / 2000) + 7) % lines
                                                             : (n - 1) * (lines / 2000) / 2);
            }
            d.linkCount = 2000;
            p.etfFileName = "CR.ETF";
            encodeEtf(p);
            return fs::file_size("CR.ETF") > fs::file_size("CR.TXT") ? 0 : 1;
          });
        },
        [&] {
          return command("dd if=" + (etfDir / "CR.ETF").string() +
                         " of=" + (dir / "dd.out").string() + " bs=1M conv=fsync");
        },
        runs);
    timeRow("encoded file export, " + size, encoded, ddEncoded, "dd conv=fsync",
            "the profile: the text is read twice (a link goes back, so the lines links stand on "
            "are read ahead); two syncs (the file, its directory) to the reference's one, the "
            "file's waiting for its last megabyte; at 1 GB a gigabyte of new page cache, each "
            "page cleared by the kernel as it is first taken (a quarter of the samples, in "
            "post_alloc_hook), where dd's output takes back the pages its truncation freed; the "
            "times of both vary by 2 to 3 times from run to run on the shared disk");
    note(3, s, encoded);
    const auto [decoded, ddDecoded] = bestInTurn(
        [&] {
          return inEtfDir([&](Program& p) {
            p.chosenFileName = "CR.ETF";
            p.skipEtfQuestion = -1;
            try {
              decodeEtf(p);
            } catch (...) {
              return 1;
            }
            return p.document.linkCount == 2000 ? 0 : 1;
          });
        },
        [&] {
          return command("cat " + (etfDir / "CR.TXT").string() + " " +
                         (etfDir / "CR.QVF").string() + " | dd of=" + (dir / "dd.out").string() +
                         " bs=1M conv=fsync");
        },
        runs);
    timeRow("encoded file import, " + size, decoded, ddDecoded, "dd conv=fsync",
            "the profile: one pass, five syncs (the bytes of the two staged files, three of the "
            "directory), the last sync waiting for 1 MB at most; what is left is the kernel's: a "
            "gigabyte of new page cache, taken back from other files when memory is full of "
            "them (1.5 s of system time instead of 0.7), where dd gets the pages of its old output "
            "back when it truncates it; and an unlink of 0.15 s when the old text's backup goes");
    note(4, s, decoded);
    fs::remove_all(etfDir);
    fs::remove(dir / "dd.out");
  }
  for (const FlatCheck& c : flat)
    if (wanted(c.what)) memoryRow(c);
  return 0;
}
