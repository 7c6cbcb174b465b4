// A monkey on the real binary in a real terminal emulator: random keys as a terminal sends them,
// clicks and wheel notches in both mouse encodings, pastes split into pieces that arrive apart,
// escape sequences cut in two, and resizes, on a copy of the bundled guide. Whatever it does,
// the program never dies of a signal or a sanitizer report, ends only with 0 or 1, and gives the
// terminal back. It runs for QV_MONKEY_SECONDS (8 by default) from the seed QV_MONKEY_SEED (a
// fresh one by default); a failure prints the seed and the last events, so that
// `QV_MONKEY_SEED=<seed> quorvane_e2e --gtest_filter=Monkey.*` plays the same run again
// (QV_MONKEY_SHOW=1 prints the last screen of every run).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "tests/e2e/vterm_harness.h"
#include "tests/support/model_platform.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

// The keys of a PC keyboard as an xterm sends them, in normal and application modes.
const char* const specialKeys[] = {
    "\033[A",  "\033[B",    "\033[C",    "\033[D",      "\033OA",     "\033OB",   "\033OC",
    "\033OD",  "\033[5~",   "\033[6~",   "\033[H",      "\033[F",     "\033[1~",  "\033[4~",
    "\033[2~", "\033[3~",   "\033OP",    "\033OQ",      "\033[15~",   "\033[20~", "\033[24~",
    "\r",      "\n",        "\t",        "\033",        " ",          "\x7f",     "\b",
    "\033[Z",  "\033[1;3A", "\033[6;3~", "\033[127;3u", "\033[57399u"};

class Monkey {
 public:
  explicit Monkey(unsigned seed) : random_(seed) {}

  // One event, sent; what it was goes to the log.
  void act(VtermTerminal& t) {
    switch (below(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
        return send(t, "letter", std::string(1, static_cast<char>(' ' + below(95))));
      case 8:
      case 9:
      case 10:
      case 11:
        return send(t, "key", specialKeys[below(std::size(specialKeys))]);
      case 12:
        return send(t, "ctrl", std::string(1, static_cast<char>(1 + below(26))));
      case 13:
        return send(t, "alt", std::string("\033") + static_cast<char>('a' + below(26)));
      case 14:
      case 15:
        return click(t);
      case 16:
        return paste(t);
      case 17:
        return splitSequence(t);
      case 18:
        return resize(t);
      default:
        return send(t, "digits", std::to_string(below(100)) + "\r");
    }
  }

  // Events since the last call.
  int events() { return std::exchange(count_, 0); }

  std::string lastEvents() const {
    std::string text;
    for (const std::string& event : log_)
      text += "  " + event + "\n";
    return text;
  }

 private:
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  void note(const std::string& what) {
    ++count_;
    log_.push_back(what);
    if (log_.size() > 40) log_.pop_front();
  }

  static std::string visible(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 32 || b >= 127) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        out += hex;
      } else {
        out += c;
      }
    }
    return out;
  }

  void send(VtermTerminal& t, const std::string& kind, const std::string& bytes) {
    note(kind + " " + visible(bytes));
    t.send(bytes);
  }

  // A press and its release, or a wheel notch, in SGR or X10 encoding.
  void click(VtermTerminal& t) {
    const int column = 1 + static_cast<int>(below(80)), row = 1 + static_cast<int>(below(25));
    const int button = std::array{0, 0, 2, 64, 65}[below(5)];
    if (below(2) == 0) {
      const std::string at =
          std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row);
      send(t, "sgr mouse", "\033[<" + at + "M" + (button >= 64 ? "" : "\033[<" + at + "m"));
    } else {
      const auto x10 = [&](int b) {
        return std::string("\033[M") + static_cast<char>(32 + b) + static_cast<char>(32 + column) +
               static_cast<char>(32 + row);
      };
      send(t, "x10 mouse", x10(button) + (button >= 64 ? "" : x10(3)));
    }
  }

  // A bracketed paste of random printable text, cut at random places, the pieces apart in time.
  void paste(VtermTerminal& t) {
    std::string text = "\033[200~";
    for (std::size_t n = below(40); n > 0; --n)
      text += static_cast<char>(' ' + below(95));
    text += "\033[201~";
    note("paste " + visible(text));
    while (!text.empty()) {
      const std::size_t piece = 1 + below(text.size());
      t.send(text.substr(0, piece));
      text.erase(0, piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(below(60)));
    }
  }

  // An escape sequence whose end comes a while after its start, as a slow link delivers it.
  void splitSequence(VtermTerminal& t) {
    const std::string key = specialKeys[below(8)];
    note("split " + visible(key));
    t.send(key.substr(0, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(below(150)));
    t.send(key.substr(1));
  }

  void resize(VtermTerminal& t) {
    const bool back = below(3) != 0;
    const int rows = back ? 25 : 15 + static_cast<int>(below(25));
    const int columns = back ? 80 : 60 + static_cast<int>(below(60));
    note("resize " + std::to_string(columns) + "x" + std::to_string(rows));
    t.resize(rows, columns);
  }

  std::mt19937 random_;
  std::deque<std::string> log_;
  int count_ = 0;
};

unsigned chosenSeed() {
  if (const char* seed = std::getenv("QV_MONKEY_SEED"))
    return static_cast<unsigned>(std::stoul(seed));
  return std::random_device{}();
}

std::chrono::seconds chosenDuration() {
  const char* seconds = std::getenv("QV_MONKEY_SECONDS");
  return std::chrono::seconds(seconds ? std::stoi(seconds) : 8);
}

bool sanitizerSpoke(const std::string& output) {
  return output.find("AddressSanitizer") != std::string::npos ||
         output.find("runtime error:") != std::string::npos ||
         output.find("LeakSanitizer") != std::string::npos;
}

TEST(Monkey, RandomInputNeverCrashesAndTheTerminalIsAlwaysGivenBack) {
  const unsigned seed = chosenSeed();
  SCOPED_TRACE("QV_MONKEY_SEED=" + std::to_string(seed));
  const test::TempDir dir;
  for (const auto& entry : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "examples"))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), entry.path().filename());
  // A sanitizer report must not pass for an abort's exit status 1.
  setenv("ASAN_OPTIONS", "exitcode=86:detect_leaks=0", 1);
  setenv("UBSAN_OPTIONS", "exitcode=87:print_stacktrace=1", 1);

  Monkey monkey(seed);
  const auto end = std::chrono::steady_clock::now() + chosenDuration();
  int runs = 0, events = 0;
  while (std::chrono::steady_clock::now() < end) {
    ++runs;
    VtermTerminal t({builtProgram("quorvane"), "GUIDE"});
    // Past the colour questions, most of the time, so that the monkey spends its time in the
    // reader.
    if (runs % 4 != 0 && t.waitForText("color monitor")) t.send(runs % 3 ? "yy" : "ny");
    int status = -1;
    while (status == -1 && std::chrono::steady_clock::now() < end) {
      monkey.act(t);
      status = t.waitForExit(std::chrono::milliseconds(3));
    }
    if (std::getenv("QV_MONKEY_SHOW")) std::printf("%s\n", t.screenText().c_str());
    if (status == -1) {  // time is up: the program is ended as a shell ends it
      t.signal(SIGTERM);
      status = t.waitForExit();
      ASSERT_NE(status, -1) << "did not end on SIGTERM\n" << monkey.lastEvents();
      ASSERT_TRUE(WIFEXITED(status) || WTERMSIG(status) == SIGTERM)
          << "signal " << WTERMSIG(status) << "\n"
          << monkey.lastEvents();
    } else {
      ASSERT_TRUE(WIFEXITED(status))
          << "died of signal " << WTERMSIG(status) << " in run " << runs << "\n"
          << monkey.lastEvents();
      ASSERT_LE(WEXITSTATUS(status), 1)
          << "exit status " << WEXITSTATUS(status) << " in run " << runs << "\n"
          << monkey.lastEvents() << t.output;
    }
    ASSERT_FALSE(sanitizerSpoke(t.output)) << t.output;
    EXPECT_FALSE(t.altScreen) << "left on the alternate screen\n" << monkey.lastEvents();
    EXPECT_EQ(t.mouseMode, VTERM_PROP_MOUSE_NONE) << "mouse left on\n" << monkey.lastEvents();
    if (::testing::Test::HasFailure()) return;
    events += monkey.events();
  }
  std::printf("monkey: seed %u, %d runs, %d events\n", seed, runs, events);
}

}  // namespace
}  // namespace qv::e2e
