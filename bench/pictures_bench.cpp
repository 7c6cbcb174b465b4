// Picture decoding against netpbm: build/pcx_to_ppm and pcxtoppm on the same two pictures (a
// 640 x 480 16-colour and a 320 x 200 256-colour one, made by netpbm) in the same run, each
// tool started the same number of times from one shell loop, the best of several rounds.
// Prints rows "benchmark | ours | reference | ratio" (times in milliseconds per picture).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int runsPerRound = 40;
constexpr int rounds = 5;

double secondsFor(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const std::string loop = "i=0; while [ $i -lt " + std::to_string(runsPerRound) + " ]; do " +
                           command + " || exit 1; i=$((i+1)); done";
  if (std::system(loop.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double bestMilliseconds(const std::string& command) {
  double best = 1e9;
  for (int round = 0; round < rounds; ++round)
    best = std::min(best, secondsFor(command));
  return best * 1000.0 / runsPerRound;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path tool =
      argc > 1 ? fs::path(argv[1]) : fs::path(argv[0]).parent_path() / "pcx_to_ppm";
  if (!fs::exists(tool)) {
    std::fprintf(stderr, "no %s\n", tool.c_str());
    return 1;
  }
  const fs::path dir =
      fs::temp_directory_path() / ("quorvane-bench-" + std::to_string(std::rand()));
  fs::create_directories(dir);
  const std::string d = dir.string();
  const std::string make =
      "ppmpat -camo -randomseed=3 640 480 | pnmquant 16 | ppmtopcx > " + d + "/S16.PCX && " +
      "ppmpat -camo -randomseed=4 320 200 | pnmquant 256 | ppmtopcx > " + d + "/S256.PCX";
  if (std::system(("(" + make + ") 2>/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "netpbm (ppmpat, pnmquant, ppmtopcx, pcxtoppm) is needed\n");
    return 1;
  }
  struct Case {
    const char* name;
    const char* file;
  };
  std::printf("benchmark | ours | reference | ratio\n");
  for (const Case c : {Case{"pcx_to_ppm 640x480 16 colours (ms)", "S16.PCX"},
                       Case{"pcx_to_ppm 320x200 256 colours (ms)", "S256.PCX"}}) {
    const std::string file = d + "/" + c.file;
    const double ours = bestMilliseconds(tool.string() + " " + file + " /dev/null");
    const double reference = bestMilliseconds("pcxtoppm " + file + " > /dev/null");
    std::printf("%s | %.3f | %.3f | %.2f\n", c.name, ours, reference, ours / reference);
  }
  fs::remove_all(dir);
  return 0;
}
