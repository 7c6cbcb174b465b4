#pragma once

// Shared pieces of the benchmarks: the model platform over real files, a large generated
// document, timing, the table row.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/disk_files.h"
#include "platform/video_adapter.h"
#include "shell/program.h"

namespace qv::bench {

/// A keyboard on which no key is ever pressed.
struct QuietKeys : KeySource {
  std::optional<Key> poll() override { return std::nullopt; }
};
/// A mouse driver that answers every call with 0.
struct QuietMouse : MouseDriver {
  std::int16_t call(int) override { return 0; }
};
/// A command interpreter that runs nothing.
struct QuietInterpreter : CommandInterpreter {
  ProgramRun run(const std::string&) override { return ProgramRun::finished; }
};

/// The model platform with the real disk behind it and a Program on it; `Keys` is the
/// keyboard a benchmark needs.
template <typename Keys = QuietKeys>
struct BenchProgram {
  TextScreen screen;
  Keys keys;
  QuietMouse mouse;
  DiskFiles files;
  QuietInterpreter interpreter;
  VideoAdapter video;
  Program p{Platform{screen, keys, mouse, files, interpreter, video}};
};

/// The directory of the large benchmark inputs: $QV_BENCH_DIR, else /tmp/perf.
inline std::filesystem::path benchDirectory() {
  const char* dir = std::getenv("QV_BENCH_DIR");
  const std::filesystem::path path = dir && *dir ? dir : "/tmp/perf";
  std::filesystem::create_directories(path);
  return path;
}

/// The 1 GB document of the benchmarks: 17.5 million CR LF lines of 60 characters, line n
/// starting with "Line n" in ten digits; only the last line holds "quartz zebra".
inline constexpr std::int32_t bigLineCount = 17'500'000;
inline constexpr const char* bigSearchText = "quartz zebra";
inline std::string bigLine(std::int32_t n) {
  if (n == bigLineCount) return "The very last line holds the words quartz zebrafish, once.  ";
  static const char filler[] = " of the one-gigabyte test text, read by pages ";
  char number[16];
  std::snprintf(number, sizeof number, "%010d", n);
  std::string line = std::string("Line ") + number + filler;
  line.resize(60, '.');
  return line;
}

/// Makes BIG.TXT and its control file BIG.QVF (no links) in the benchmark directory once;
/// returns the path of BIG.TXT.
inline std::string bigDocument() {
  const std::filesystem::path dir = benchDirectory();
  const std::filesystem::path path = dir / "BIG.TXT";
  const auto expected = static_cast<std::uintmax_t>(bigLineCount) * 62;
  std::error_code error;
  if (std::filesystem::file_size(path, error) != expected || error) {
    const std::filesystem::path partial = dir / "BIG.TXT.partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      std::string block;
      for (std::int32_t n = 1; n <= bigLineCount; ++n) {
        block += bigLine(n);
        block += "\r\n";
        if (block.size() >= (1 << 20) || n == bigLineCount) {
          out.write(block.data(), static_cast<std::streamsize>(block.size()));
          block.clear();
        }
      }
    }
    std::filesystem::rename(partial, path);
  }
  std::ofstream control(dir / "BIG.QVF", std::ios::binary | std::ios::trunc);
  control << "BIG.TXT\r\n" << bigLineCount << "\r\n0\r\n";
  return path.string();
}

/// The three sizes of the benchmarks' documents: about 1 MB, 100 MB and the big one (1 GB).
struct DocumentSize {
  const char* name;    ///< "1 MB", "100 MB", "1 GB"
  const char* base;    ///< the file name without ".TXT" and ".QVF"
  std::int32_t lines;  ///< of 62 bytes each
};
inline constexpr DocumentSize documentSizes[] = {{"1 MB", "PART1", (1 << 20) / 62},
                                                 {"100 MB", "PART100", 100'000'000 / 62},
                                                 {"1 GB", "BIG", bigLineCount}};

/// Makes the document of a size once, in the benchmark directory, with its control file (no
/// links): the first lines of the big document, its last line the big one's last (so the
/// search text is on it); returns the path of its text file. The big document itself for 1 GB.
inline std::string documentOfSize(const DocumentSize& size) {
  if (size.lines == bigLineCount) return bigDocument();
  const std::filesystem::path dir = benchDirectory();
  const std::filesystem::path path = dir / (std::string(size.base) + ".TXT");
  const auto expected = static_cast<std::uintmax_t>(size.lines) * 62;
  std::error_code error;
  if (std::filesystem::file_size(path, error) != expected || error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block;
    for (std::int32_t n = 1; n <= size.lines; ++n) {
      block += n == size.lines ? bigLine(bigLineCount) : bigLine(n);
      block += "\r\n";
      if (block.size() >= (1 << 20) || n == size.lines) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        block.clear();
      }
    }
  }
  std::ofstream control(dir / (std::string(size.base) + ".QVF"),
                        std::ios::binary | std::ios::trunc);
  control << size.base << ".TXT\r\n" << size.lines << "\r\n0\r\n";
  return path.string();
}

/// Ends a benchmark whose own check of what it measured failed.
[[noreturn]] inline void failedCheck(const std::string& what) {
  std::fprintf(stderr, "benchmark check failed: %s\n", what.c_str());
  std::exit(1);
}

/// Seconds for the best of `runs` runs of `work`.
inline double bestSeconds(const std::function<void()>& work, int runs = 3) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

/// Seconds for the best of `runs` runs of a shell command, its output thrown away.
inline double bestCommandSeconds(const std::string& command, int runs = 3) {
  return bestSeconds(
      [&] {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
          failedCheck("the reference failed: " + command);
      },
      runs);
}

/// What a row that misses its goal prints after it: "MISSED", and on a line of its own what the
/// profile of that path showed, when the benchmark knows it.
inline std::string missed(const std::string& why) {
  return why.empty() ? "  MISSED" : "  MISSED\n    " + why;
}

/// One row of the table that `make bench` prints: ours, the reference on the same input in
/// the same run, the ratio and the goal for it; `why` is printed when the goal is missed.
inline void row(const std::string& name, double ours, double reference, const std::string& unit,
                const std::string& referenceName, double goal, const std::string& why = "") {
  const double ratio = reference > 0 ? ours / reference : 0;
  std::printf("%-52s | %10.4f %-4s | %10.4f %-4s %-28s | %7.3f | <= %-5.2f%s\n", name.c_str(), ours,
              unit.c_str(), reference, unit.c_str(), ("(" + referenceName + ")").c_str(), ratio,
              goal, ratio <= goal ? "" : missed(why).c_str());
  std::fflush(stdout);
}

/// A row whose goal is a limit for ours; the reference is shown beside it.
inline void absoluteRow(const std::string& name, double ours, double reference,
                        const std::string& unit, const std::string& referenceName, double limit) {
  std::printf("%-52s | %10.4f %-4s | %10.4f %-4s %-28s | %7s | <= %.2f %s%s\n", name.c_str(), ours,
              unit.c_str(), reference, unit.c_str(), ("(" + referenceName + ")").c_str(), "-",
              limit, unit.c_str(), ours <= limit ? "" : "  MISSED");
  std::fflush(stdout);
}

/// A row whose goal is a limit rather than a reference (the slowest key against 20 ms).
inline void limitRow(const std::string& name, double ours, double limit, const std::string& unit,
                     const std::string& what) {
  row(name, ours, limit, unit, what, 1.0);
}

}  // namespace qv::bench
