// What the terminal presenter costs: the bytes it writes to a pseudo-terminal for a
// whole-page redraw, a one-line scroll and the same page drawn twice, and the CPU the
// demonstration program uses while it waits five seconds for a key. Prints table rows:
// benchmark | ours | reference | ratio.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/terminal/terminal_platform.h"
#include "platform/text/cp437.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page of 24 different rows and the command bar, in a few colours; pages of different
// seeds differ in every cell of rows 1-24.
void fillPage(qv::TextScreen& s, int seed) {
  const std::string base =
      "Row of a page of text, long enough to fill the line: \xC9\xCD\xCD\xBB the quick brown "
      "fox jumps over the lazy dog, 0123456789.";
  for (int row = 1; row <= 24; ++row) {
    const std::size_t shift = static_cast<std::size_t>(row * 7 + seed) % base.size();
    const std::string text = (base.substr(shift) + base.substr(0, shift)).substr(0, 69);
    s.locate(row, 1);
    s.color(15, 0);
    s.print(text.substr(0, 60));
    s.color(0, 7);
    s.print(seed % 2 ? " link word " : " LINK WORD ");
    s.color(15, 0);
    s.print(text.substr(60, 9));
  }
  s.locate(25, 1);
  s.color(14, 0);
  s.print("PgUp Home <L>oad <D>isk <Q>uit <J>ump <B>ack <S>earch <M>ark <U>nmark End PgDn");
  s.locate(1, 1);
}

void waitForAnyKey(qv::TerminalKeys& keys) {
  while (!keys.poll()) {
  }
}

// Runs in the pseudo-terminal: each key from the bench starts the next phase.
[[noreturn]] void presenterChild() {
  {
    qv::TerminalPlatform t;
    t.screen.setCursorShape(qv::CursorShape::block);
    fillPage(t.screen, 0);
    waitForAnyKey(t.keys);  // the first drawing, with the terminal's set-up
    fillPage(t.screen, 1);
    waitForAnyKey(t.keys);  // a whole new page
    t.screen.scrollTextArea(1, 0x0F);
    t.screen.locate(24, 1);
    t.screen.color(15, 0);
    t.screen.print("A new row 24 after a one-line scroll.");
    waitForAnyKey(t.keys);  // one-line scroll
    fillPage(t.screen, 1);
    waitForAnyKey(t.keys);  // drawn once more, to be shown
    fillPage(t.screen, 1);
    waitForAnyKey(t.keys);  // the same page again
  }
  std::_Exit(0);
}

// Reads the child's output until it has been quiet for a while; the bytes read.
long drain(int master, int quietMs = 150) {
  long total = 0;
  char buffer[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, quietMs) <= 0) return total;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return total;
    total += n;
  }
}

void sendKey(int master) {
  if (::write(master, "k", 1) != 1) std::perror("write");
}

// The bytes of the page written plainly: a cursor position for each row, one SGR sequence
// where the colours change, every character as UTF-8.
long plainPageBytes() {
  qv::TextScreen s;
  fillPage(s, 1);
  long bytes = 0;
  int attribute = -1;
  for (int row = 1; row <= 25; ++row) {
    bytes += static_cast<long>(std::to_string(row).size()) + 4;  // ESC [ row ; 1 H
    for (int column = 1; column <= 80; ++column) {
      const qv::Cell& cell = s.at(row, column);
      if (cell.attribute != attribute) {
        bytes += 12;  // ESC [ 9x ; 4x m and a reset
        attribute = cell.attribute;
      }
      const char32_t cp = qv::cp437ToUnicode(cell.character);
      bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    }
  }
  return bytes;
}

void row(const std::string& name, double ours, const std::string& unit, double reference,
         const std::string& what) {
  std::printf("%s | %.2f %s | %.2f %s (%s) | %.3f\n", name.c_str(), ours, unit.c_str(), reference,
              unit.c_str(), what.c_str(), reference > 0 ? ours / reference : 0.0);
}

pid_t startInPty(int& master, const std::function<void()>& child) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    child();
    std::_Exit(127);
  }
  return pid;
}

void presenterBytes() {
  int master = -1;
  const pid_t pid = startInPty(master, presenterChild);
  drain(master, 500);  // set-up and the first page
  sendKey(master);
  const long page = drain(master);
  sendKey(master);
  const long scroll = drain(master);
  sendKey(master);
  drain(master);
  sendKey(master);
  const long twice = drain(master);
  sendKey(master);
  drain(master);
  ::waitpid(pid, nullptr, 0);
  ::close(master);

  // What each phase must have written: a page, a scroll and row, nothing for the same page.
  if (page < 2000 || scroll == 0 || scroll >= page || twice != 0) {
    std::fprintf(stderr, "presenter_bench: check failed (page %ld, scroll %ld, twice %ld B)\n",
                 page, scroll, twice);
    std::exit(1);
  }
  row("presenter bytes: whole-page redraw", static_cast<double>(page), "B",
      static_cast<double>(plainPageBytes()), "the page written plainly");
  row("presenter bytes: one-line scroll", static_cast<double>(scroll), "B",
      static_cast<double>(page), "our whole-page redraw");
  row("presenter bytes: same page drawn twice", static_cast<double>(twice), "B",
      static_cast<double>(page), "our whole-page redraw");
}

void idleCpu() {
  const std::string demo =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "present_demo").string();
  if (!std::filesystem::exists(demo)) {
    std::fprintf(stderr, "presenter_bench: present_demo is not built\n");
    std::exit(1);
  }
  int master = -1;
  const pid_t pid =
      startInPty(master, [&] { ::execl(demo.c_str(), demo.c_str(), static_cast<char*>(nullptr)); });
  drain(master, 500);
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(5))
    drain(master, 100);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (::write(master, "q", 1) != 1) std::perror("write");
  drain(master, 200);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  ::close(master);
  // The whole child's time, start-up included: an upper bound of the idle cost.
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  row("idle CPU while waiting 5 s for a key", 100.0 * cpu / wall, "%", 1.0, "goal");
}

}  // namespace

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  presenterBytes();
  idleCpu();
  return 0;
}
