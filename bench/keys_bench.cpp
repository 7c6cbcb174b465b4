// The real program against `less` on the documents of 1 MB, 100 MB and 1 GB, both in a
// pseudo-terminal of 80 x 25
// and sent the same key bytes in the same run: 200 Page Up and 200 Up from the end (the median
// key, the slowest single key, and the CPU a key takes by the scheduler's count), the bytes
// written for one Down that scrolls one line, the CPU and the wake-ups while nothing happens,
// and the peak memory. A key's time runs from sending it to the last byte of the screen update
// it causes (the update ends when the terminal has been quiet for a while, which is not
// counted). The two programs run side by side and take each key in turn, ours first, so that
// both meet the machine as it is at that moment, on the same two processors.
//
// QV_BINARY names another build of the program to measure (an older one, for figures before a
// change).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

#include <vterm.h>

#include "bench/bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Key bytes as an xterm in keypad-transmit mode sends them (both programs ask for that mode).
const std::string pageUp = "\x1b[5~";
const std::string up = "\x1bOA";
const std::string down = "\x1bOB";
const std::string endKey = "\x1bOF";
const std::string homeKey = "\x1bOH";

constexpr int quietMs = 40;  // an update is over when the terminal has been quiet this long

class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& argv, const fs::path& dir) {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) qv::bench::failedCheck("forkpty");
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) std::_Exit(126);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::unsetenv("LESS");
      ::unsetenv("LESSOPEN");
      ::unsetenv("LESSCLOSE");
      std::vector<char*> args;
      for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      std::_Exit(127);
    }
  }
  ~PtyProgram() {
    ::kill(pid_, SIGTERM);
    drain(100);
    ::waitpid(pid_, nullptr, 0);
    ::close(master_);
    vterm_free(vt_);
  }

  /// Row r (from 1) of the screen as the terminal shows it.
  std::string row(int r) {
    char text[400];
    const VTermRect rect{r - 1, r, 0, 80};
    const std::size_t n = vterm_screen_get_text(screen_, text, sizeof text, rect);
    return std::string(text, n);
  }

  pid_t pid() const { return pid_; }
  void send(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      qv::bench::failedCheck("write to the terminal");
  }
  // Reads until the terminal has been quiet for `quiet` ms (waiting up to `first` ms for the
  // first byte); the output, and the time of its last byte.
  std::string drain(int quiet, int first = 0, Clock::time_point* last = nullptr) {
    std::string out;
    char buffer[65536];
    int wait = std::max(first, quiet);
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, wait) <= 0) return out;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return out;
      if (last) *last = Clock::now();
      out.append(buffer, static_cast<std::size_t>(n));
      vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
      wait = quiet;
    }
  }
  // Waits until the output holds the text; false after `seconds`.
  bool waitFor(const std::string& text, double seconds) {
    std::string seen;
    const auto stop = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < stop) {
      seen += drain(quietMs, 200);
      if (seen.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Sends a key and waits for its update: the seconds from the key to the update's last byte.
  double key(const std::string& bytes, std::string* output = nullptr) {
    const auto start = Clock::now();
    auto last = start;
    send(bytes);
    const std::string out = drain(quietMs, 3000, &last);
    if (output) *output = out;
    return std::chrono::duration<double>(last - start).count();
  }

  // A field of /proc/PID/status, in its own units (kB, counts).
  long status(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    return -1;
  }
  // The CPU time so far by the scheduler's count (nanoseconds), in seconds.
  double runSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    double nanoseconds = 0;
    in >> nanoseconds;
    return nanoseconds / 1e9;
  }
  // User and system CPU time so far, in seconds (in clock ticks).
  double cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

struct Series {
  double median = 0;
  double slowest = 0;
  double cpuPerKey = 0;
};

// The same key `times` times to each program in turn, each key after the update of the one
// before.
std::pair<Series, Series> pressKeys(PtyProgram& ours, PtyProgram& less, const std::string& key,
                                    int times) {
  std::vector<double> each[2];
  double cpuBefore[2] = {ours.runSeconds(), less.runSeconds()};
  for (int i = 0; i < times; ++i) {
    each[0].push_back(ours.key(key));
    each[1].push_back(less.key(key));
  }
  const double cpu[2] = {ours.runSeconds() - cpuBefore[0], less.runSeconds() - cpuBefore[1]};
  Series s[2];
  for (int k = 0; k < 2; ++k) {
    std::sort(each[k].begin(), each[k].end());
    s[k].median = each[k][each[k].size() / 2];
    s[k].slowest = each[k].back();
    s[k].cpuPerKey = cpu[k] / times;
  }
  return {s[0], s[1]};
}

struct Session {
  double heldPageUps = 0;  // 100 Page Up sent in one write, to the end of the last update
  double search = 0;       // the search for the text of the last line, from the top
  long searchPeakKilobytes = 0;
  Series pageUps;
  Series ups;
  long downBytes = 0;
  double idleCpuPercent = 0;
  double idleWakeUpsPerSecond = 0;
  long peakKilobytes = 0;
};

void check(bool ok, const std::string& what) {
  if (!ok) qv::bench::failedCheck(what);
}

std::string lineText(std::int32_t n) {
  char number[32];
  std::snprintf(number, sizeof number, "Line %010d", n);
  return number;
}

// The same keys for both programs, in turn; ours also has its screen checked.
std::pair<Session, Session> run(PtyProgram& ours, PtyProgram& less, std::int32_t lineCount) {
  Session s[2];
  PtyProgram* const programs[2] = {&ours, &less};
  const auto both = [&](const std::string& key) {
    for (PtyProgram* p : programs)
      p->key(key);
  };
  both(endKey);
  check(ours.row(1).starts_with(lineText(lineCount - 23)), "End shows the end");
  std::tie(s[0].pageUps, s[1].pageUps) = pressKeys(ours, less, pageUp, 200);
  check(ours.row(1).starts_with(lineText(lineCount - 23 - 200 * 23)), "200 Page Up from the end");
  both(endKey);
  std::string held;
  for (int i = 0; i < 100; ++i)
    held += pageUp;
  for (int k = 0; k < 2; ++k)
    s[k].heldPageUps = programs[k]->key(held);
  check(ours.row(1).starts_with(lineText(lineCount - 23 - 100 * 23)), "100 Page Up sent at once");
  both(endKey);
  std::tie(s[0].ups, s[1].ups) = pressKeys(ours, less, up, 200);
  check(ours.row(1).starts_with(lineText(lineCount - 23 - 200)), "200 Up from the end");
  both(homeKey);
  for (int i = 0; i < 23; ++i)
    ours.key(down);  // our cursor to row 24
  for (int k = 0; k < 2; ++k) {
    std::string out;
    programs[k]->key(down, &out);
    check(programs[k]->row(24).starts_with(lineText(25)) &&
              programs[k]->row(1).starts_with(lineText(2)),
          "Down scrolls line 25 in");
    s[k].downBytes = static_cast<long>(out.size());
  }

  for (PtyProgram* p : programs)
    p->drain(500);
  double cpuBefore[2];
  long switchesBefore[2];
  for (int k = 0; k < 2; ++k) {
    cpuBefore[k] = programs[k]->cpuSeconds();
    switchesBefore[k] = programs[k]->status("voluntary_ctxt_switches") +
                        programs[k]->status("nonvoluntary_ctxt_switches");
  }
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  for (int k = 0; k < 2; ++k) {
    const long switches = programs[k]->status("voluntary_ctxt_switches") +
                          programs[k]->status("nonvoluntary_ctxt_switches");
    s[k].idleCpuPercent = 100.0 * (programs[k]->cpuSeconds() - cpuBefore[k]) / wall;
    s[k].idleWakeUpsPerSecond = static_cast<double>(switches - switchesBefore[k]) / wall;
    s[k].peakKilobytes = programs[k]->status("VmHWM");
  }

  // A search from the top for the text that only the last line holds (ours only: less takes
  // minutes over 1 GB; the reference is grep).
  if (lineCount != qv::bench::bigLineCount) return {s[0], s[1]};
  ours.key(homeKey);
  ours.key("s");
  ours.drain(quietMs);
  const auto searchStart = Clock::now();
  ours.send(std::string(qv::bench::bigSearchText) + "\r");
  const auto giveUp = searchStart + std::chrono::seconds(60);
  while (!ours.row(1).starts_with("The very last line") && Clock::now() < giveUp)
    ours.drain(quietMs, 200);
  check(ours.row(1).starts_with("The very last line"), "the search finds the last line: row 1 \"" +
                                                           ours.row(1) + "\", row 25 \"" +
                                                           ours.row(25) + "\"");
  // The drain returns once the terminal has been quiet for quietMs after the page.
  s[0].search =
      std::chrono::duration<double>(Clock::now() - searchStart).count() - quietMs / 1000.0;
  s[0].searchPeakKilobytes = ours.status("VmHWM");
  return {s[0], s[1]};
}

// Our program started on a document, up to its first page.
std::unique_ptr<PtyProgram> startOurs(const std::string& binary, const fs::path& dir,
                                      const std::string& name) {
  auto program = std::make_unique<PtyProgram>(std::vector<std::string>{binary, name}, dir);
  check(program->waitFor("color monitor", 10), "our start-up question");
  program->send("y");
  check(program->waitFor("Is this OK", 10), "our colour check");
  program->send("y");
  check(program->waitFor("PgDn", 60), "our first page");
  program->drain(300);
  return program;
}

std::unique_ptr<PtyProgram> startLess(const fs::path& dir, const std::string& textFile) {
  // -n: no line numbers, which less would otherwise count through the whole file.
  auto program =
      std::make_unique<PtyProgram>(std::vector<std::string>{"/usr/bin/less", "-n", textFile}, dir);
  program->drain(300, 5000);
  return program;
}

// A one-line document whose link word shows the guide's picture (640 x 350, 16 colours).
void makePictureDocument(const fs::path& dir) {
  fs::copy_file("examples/MAP.PCX", dir / "MAP.PCX", fs::copy_options::overwrite_existing);
  std::ofstream text(dir / "PICTURE.TXT", std::ios::binary | std::ios::trunc);
  text << "MAP.PCX is the picture of this document.\r\n";
  std::ofstream control(dir / "PICTURE.QVF", std::ios::binary | std::ios::trunc);
  control << "PICTURE.TXT\r\n1\r\n1\r\n1\r\n1\r\n7\r\n0\r\n";
}

// The peak memory after the picture was shown (J on its link word) and the page came back.
long peakAfterPicture(const std::string& binary, const fs::path& dir) {
  PtyProgram program({binary, "PICTURE"}, dir);
  check(program.waitFor("color monitor", 10), "our start-up question");
  program.send("y");
  check(program.waitFor("Is this OK", 10), "our colour check");
  program.send("y");
  check(program.waitFor("PgDn", 60), "the picture document's first page");
  program.drain(300);
  program.send("j");
  program.drain(300, 5000);
  check(!program.row(1).starts_with("MAP.PCX is"), "J shows the picture");
  program.send(" ");
  check(program.waitFor("PgDn", 10), "the page after the picture");
  program.drain(300);
  check(program.row(1).starts_with("MAP.PCX is"), "the page comes back after the picture");
  return program.status("VmHWM");
}

// The benchmark and both programs on the same two processors of those this process may use
// (the last two): where the scheduler puts a woken program, next to the benchmark or far
// from it, otherwise moves a key's time by a fifth from one run to the next.
void keepToTwoProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  int count = 0;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && count < 2; --cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &chosen);
    ++count;
  }
  if (count == 2) ::sched_setaffinity(0, sizeof chosen, &chosen);
}

}  // namespace

// What the profiles showed, for the rows that miss their goal.
const char* const memoryNote =
    "the profile (smaps, 1 GB): 2.2 MB shared libraries and locale files as less has them, and "
    "0.23 MB ncursesw, which less does without; 0.19 MB of the program's code (the reader's "
    "code first, three 64 KB groups); heap 0.65 MB: curses' three windows 0.17 MB, line-position "
    "table 0.13 MB, the cutter's buffer 0.13 MB, window lines 0.08 MB; 64 KB stack, most of it "
    "curses reading the terminal description";
const char* const keyNote =
    "the profile (callgrind, strace, perf): an Up is 16 800 instructions (less 55 000) and 4 "
    "system calls (poll, read, the typeahead poll, one write; less 3 one-byte reads, 2 writes), "
    "a PgUp 160 000 instructions (less 960 000); two thirds of the CPU of a key is the "
    "kernel's, the pty's work and the wake-ups, as for less, and the median key moves by 20% "
    "from run to run on a shared machine";

int main() {
  using namespace qv::bench;
  ::signal(SIGPIPE, SIG_IGN);
  keepToTwoProcessors();
  const fs::path dir = fs::path(bigDocument()).parent_path();
  const char* other = std::getenv("QV_BINARY");
  const std::string binary =
      other && *other ? std::string(other)
                      : (fs::read_symlink("/proc/self/exe").parent_path() / "quorvane").string();
  struct SizeRun {
    const DocumentSize& size;
    Session ours;
    Session less;
  };
  std::vector<SizeRun> runs;
  for (const DocumentSize& size : documentSizes) {
    const fs::path text = documentOfSize(size);
    // Both programs read the document from memory.
    if (std::system(("cat " + text.string() + " > /dev/null").c_str()) != 0)
      failedCheck("cat " + text.string());
    const auto ours = startOurs(binary, dir, size.base);
    const auto less = startLess(dir, text.filename().string());
    auto [oursSession, lessSession] = run(*ours, *less, size.lines);
    runs.push_back({size, oursSession, lessSession});
  }
  makePictureDocument(dir);
  const long pictureKilobytes = peakAfterPicture(binary, dir);
  const Session& ours = runs.back().ours;
  const Session& less = runs.back().less;

  for (const SizeRun& r : runs) {
    const std::string of = std::string(" from the end of ") + r.size.name;
    const auto keyRows = [&](const std::string& name, const Series& mine, const Series& theirs) {
      row("200 " + name + of + ", median key", mine.median * 1000, theirs.median * 1000, "ms",
          "less, same keys", 1.0, keyNote);
      limitRow("  slowest single " + name, mine.slowest * 1000, 20, "ms", "limit");
      row("  CPU a " + name + " takes", mine.cpuPerKey * 1e6, theirs.cpuPerKey * 1e6, "us", "less",
          1.0, keyNote);
    };
    keyRows("PgUp", r.ours.pageUps, r.less.pageUps);
    keyRows("Up", r.ours.ups, r.less.ups);
    row("100 PgUp sent at once," + of, r.ours.heldPageUps, r.less.heldPageUps, "s",
        "less, same keys", 1.0);
    row(std::string("peak memory with the ") + r.size.name + " document",
        static_cast<double>(r.ours.peakKilobytes) / 1024,
        static_cast<double>(r.less.peakKilobytes) / 1024, "MB", "less, same keys", 1.5, memoryNote);
  }
  row("bytes to the terminal for one Down (a scroll)", static_cast<double>(ours.downBytes),
      static_cast<double>(less.downBytes), "B", "less, same key", 1.0);
  absoluteRow("CPU while waiting for a key", ours.idleCpuPercent, less.idleCpuPercent, "%", "less",
              0.05);
  absoluteRow("wake-ups a second while waiting for a key", ours.idleWakeUpsPerSecond,
              less.idleWakeUpsPerSecond, "/s", "less", 1.0);
  const double grep = bestCommandSeconds("cd " + dir.string() + " && LC_ALL=C grep -F -c '" +
                                         std::string(bigSearchText) + "' BIG.TXT");
  row("search 1 GB from the top, in the terminal", ours.search, grep, "s", "LC_ALL=C grep -F -c",
      1.0);
  row("  peak memory after that search", static_cast<double>(ours.searchPeakKilobytes) / 1024,
      static_cast<double>(less.peakKilobytes) / 1024, "MB", "less, after its keys", 1.5,
      memoryNote);
  row("peak memory after a picture", static_cast<double>(pictureKilobytes) / 1024,
      static_cast<double>(less.peakKilobytes) / 1024, "MB", "less, after its keys", 1.5,
      memoryNote);
  row("  peak memory, 1 GB against 1 MB (flat)", static_cast<double>(ours.peakKilobytes) / 1024,
      static_cast<double>(runs.front().ours.peakKilobytes) / 1024, "MB", "ours on 1 MB", 1.05,
      "the profile: the line-position table fills to 32766 lines (0.13 MB; 68 KB for 1 MB) and "
      "the checkpoints (34 KB) are there only in a document that long");
  return 0;
}
