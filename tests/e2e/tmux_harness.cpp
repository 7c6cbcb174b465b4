/*
 * Drives a program in tmux by running the tmux client once for each request and reading what it
 * prints. The session's methods build an argument list and pass it through tmux(), which adds the
 * private socket, to runProgram(), which forks, executes and collects the output. Nothing is kept
 * between calls but the socket name; the state lives in the tmux server. The waiting methods
 * therefore poll, asking again until the answer fits or the time is up.
 */
#include "tests/e2e/tmux_harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace qv::e2e {

namespace {

// Together with the process id this gives each session its own socket name, both within one test
// program and between programs running side by side.
std::atomic<int> sessions{0};

// Runs a program with its arguments (no shell in between) and returns its standard output.
std::string runProgram(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // The programs in the panes are shown on a UTF-8 terminal, whatever the tests' locale.
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    ::unsetenv("TMUX");
    // execvp wants mutable pointers and a null pointer at the end. They point into argv's strings,
    // which stay alive until the new program replaces this process.
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  // Reading to the end comes before waitpid: a child with more output than the pipe holds would
  // otherwise block while the parent waits for it. The end is seen only because the parent has
  // closed its own writing end.
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  // The exit status is dropped, so a failed command shows only through its missing output.
  return out;
}

std::string hexByte(unsigned char byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", byte);
  return text;
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, int columns, int rows)
    : socket_("qv-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(sessions++)) {
  // The lone ";" separates two tmux commands in one client call, so remain-on-exit is set without
  // waiting for a second client to start.
  tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-s", "qv",
        command, ";", "set-option", "-w", "-t", "qv", "remain-on-exit", "on"});
}

TmuxSession::~TmuxSession() {
  tmux({"kill-server"});
}

std::string TmuxSession::tmux(std::vector<std::string> arguments) {
  // -f /dev/null keeps the user's tmux configuration out of the tests. These options must stand
  // before the tmux command.
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv);
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "qv"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "qv", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::sendBytes(const std::string& bytes) {
  // -H takes hexadecimal bytes, so ESC [ M goes out as 1b 5b 4d and is not looked up as key names.
  std::vector<std::string> arguments = {"send-keys", "-t", "qv", "-H"};
  for (char c : bytes)
    arguments.push_back(hexByte(static_cast<unsigned char>(c)));
  tmux(arguments);
}

void TmuxSession::paste(const std::string& text) {
  // The "--" lets the text begin with a dash without being taken for an option.
  tmux({"set-buffer", "-b", "qv-paste", "--", text});
  tmux({"paste-buffer", "-p", "-r", "-d", "-b", "qv-paste", "-t", "qv"});
}

std::string TmuxSession::capture(bool escapes) {
  if (escapes) return tmux({"capture-pane", "-p", "-e", "-t", "qv"});
  return tmux({"capture-pane", "-p", "-t", "qv"});
}

std::string TmuxSession::row(int r) {
  const std::string text = capture();
  std::size_t begin = 0;
  // Skips r - 1 line feeds; a row beyond the captured text comes back empty.
  for (int i = 1; i < r && begin != std::string::npos; ++i) {
    begin = text.find('\n', begin);
    if (begin != std::string::npos) ++begin;
  }
  if (begin == std::string::npos) return {};
  std::string line = text.substr(begin, text.find('\n', begin) - begin);
  // For a blank row the search gives npos, and adding 1 wraps to 0, so the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string TmuxSession::display(const std::string& format) {
  std::string out = tmux({"display-message", "-p", "-t", "qv", format});
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

bool TmuxSession::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The text is looked for before the clock, so even a zero time-out gets one look. Each look
  // starts a tmux client, so the wait can run somewhat past the deadline.
  while (capture().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool TmuxSession::waitUntil(const std::function<bool()>& condition,
                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool TmuxSession::waitUntilRow(int r, const std::string& text, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return row(r).find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::waitForFormat(const std::string& format, const std::string& value,
                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The whole value must match here, not a part of it as in waitForText.
  while (display(format) != value) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace qv::e2e
