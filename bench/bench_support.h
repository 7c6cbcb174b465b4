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
  void run(const std::string&) override {}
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

/// A document of about `bytes` bytes of CR LF lines of 40 to 99 characters, generated once
/// into /tmp and reused. Its last line holds "THE VERY LAST LINE ZQXJ".
inline std::string bigDocument(std::int64_t bytes = std::int64_t{1} << 30) {
  const std::filesystem::path dir = "/tmp/quorvane-bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / ("document-" + std::to_string(bytes) + ".txt");
  if (std::filesystem::exists(path)) return path.string();
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    std::string block;
    std::uint32_t seed = 12345;
    std::int64_t written = 0;
    static const char words[] = "the quick brown fox jumps over a lazy dog and reads hypertext ";
    while (written < bytes - 200) {
      block.clear();
      for (int n = 0; n < 4096; ++n) {
        seed = seed * 1103515245u + 12345u;
        const int length = 40 + static_cast<int>((seed >> 16) % 60);
        for (int i = 0; i < length; ++i)
          block += words[(i + (seed >> 8)) % (sizeof words - 1)];
        block += "\r\n";
      }
      out << block;
      written += static_cast<std::int64_t>(block.size());
    }
    out << "THE VERY LAST LINE ZQXJ\r\n";
  }
  std::filesystem::rename(partial, path);
  return path.string();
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
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::perror(command.c_str());
      },
      runs);
}

/// One row of the table that `make bench` prints.
inline void row(const std::string& name, double ours, double reference, const std::string& unit,
                const std::string& referenceName, double goal) {
  const double ratio = reference > 0 ? ours / reference : 0;
  std::printf("%-58s | %10.4f %-3s | %10.4f %-3s (%s) | ratio %6.3f (goal <= %.2f)%s\n",
              name.c_str(), ours, unit.c_str(), reference, unit.c_str(), referenceName.c_str(),
              ratio, goal, ratio <= goal ? "" : "  OVER");
  std::fflush(stdout);
}

}  // namespace qv::bench
