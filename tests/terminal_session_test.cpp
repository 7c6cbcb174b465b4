// The terminal session on a pseudo-terminal: a crash that the processor raises itself (a stack
// overflow, which needs the handler's own stack) still gives the terminal back.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/terminal/terminal_session.h"

namespace qv {
namespace {

volatile int deepest = INT_MAX;

[[gnu::noinline]] int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= deepest) return frame[0];
  return recurse(depth + 1) + frame[0];
}

// Everything the child writes to the terminal, until it has ended or the time is up.
std::string readUntilEnd(int master, std::chrono::seconds patience) {
  std::string out;
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child has closed its side
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

TEST(TerminalSessionCrash, StackOverflowGivesTheTerminalBack) {
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    TerminalSession session;
    std::_Exit(recurse(0) == 0 ? 3 : 4);
  }
  const std::string out = readUntilEnd(master, std::chrono::seconds(20));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  // Ended by the fault (or by a sanitizer's report of it), never normally.
  EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  }
  const std::size_t entered = out.find("\033[?1049h");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(out.find("\033[?1049l", entered), std::string::npos);  // the normal screen again
  EXPECT_NE(out.find("\033[?1l", entered), std::string::npos);     // keypad mode off
}

}  // namespace
}  // namespace qv
