/*
 * Runs a command line through a shell in a child process, and can also tell beforehand, without
 * starting anything, whether the line's program is there. A run first rewrites the first word to a
 * matching file of the current directory, then suspends the terminal, spawns the shell, waits for
 * it, and resumes the terminal before it returns or throws. The lookups split off the first word
 * in the same way and use the same directory match, so they look for the file that a run would
 * start.
 */
#include "platform/shell_interpreter.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/device_error.h"
#include "platform/name_resolver.h"

extern char** environ;

namespace qv {

namespace {

// The name of the ordinary file of the current directory that `word` names (see findEntry);
// empty when there is none.
std::string fileOfCurrentDirectory(const std::string& word) {
  return findEntry(".", word, EntryKind::ordinaryFile).value_or(std::string());
}

std::string shellQuoted(const std::string& text) {
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+"
                             "/") == std::string::npos)
    return text;
  // Inside single quotes the shell takes everything literally except the quote itself, so each one
  // closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Ignores the keyboard's signals while a child owns the terminal, as system() does.
class IgnoreTerminalSignals {
 public:
  IgnoreTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &interrupt_);
    ::sigaction(SIGQUIT, &ignore, &quit_);
  }
  // Puts the saved handlers back on every way out of the scope, early returns included.
  ~IgnoreTerminalSignals() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
  }
  IgnoreTerminalSignals(const IgnoreTerminalSignals&) = delete;
  IgnoreTerminalSignals& operator=(const IgnoreTerminalSignals&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

// Starts the interpreter and waits for it; none when the interpreter could not be started.
std::optional<ProgramRun> spawnAndWait(const std::string& line) {
  const char* comspec = std::getenv("COMSPEC");
  const std::string interpreter = comspec && *comspec ? comspec : "/bin/sh";
  // argv only points into `interpreter` and `line`, so both must outlive the spawn; the null ends
  // the list.
  std::vector<char*> argv = {const_cast<char*>(interpreter.c_str()), const_cast<char*>("-c"),
                             const_cast<char*>(line.c_str()), nullptr};

  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t defaults;
  ::sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so without this reset the child would inherit
  // SIG_IGN from the guard below and Ctrl+C could not stop it.
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
    ::sigaddset(&defaults, sig);
  sigset_t none;
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // Set before the spawn, so that no keypress can signal this process between the child's start
  // and the wait.
  IgnoreTerminalSignals ignoring;
  pid_t child = 0;
  // posix_spawn returns the error number itself, 0 for success.
  const int failed =
      ::posix_spawn(&child, interpreter.c_str(), nullptr, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  if (failed) return std::nullopt;

  int status = 0;
  // A signal handled here can interrupt the wait while the child still runs, so wait again.
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return std::nullopt;
  // The statuses that POSIX shells give a command they could not find or not execute.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return ProgramRun::notFound;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 126) return ProgramRun::cannotBeRun;
  // Any other exit status, and a death by signal, counts as finished.
  return ProgramRun::finished;
}

}  // namespace

ShellInterpreter::ShellInterpreter(std::function<void()> suspendTerminal,
                                   std::function<void()> resumeTerminal)
    : suspend_(std::move(suspendTerminal)), resume_(std::move(resumeTerminal)) {}

std::string ShellInterpreter::resolveCommandLine(const std::string& commandLine) {
  const std::size_t begin = commandLine.find_first_not_of(' ');
  if (begin == std::string::npos) return commandLine;
  // When no space follows the word, find gives npos and min turns that into the line's end.
  const std::size_t end = std::min(commandLine.find(' ', begin), commandLine.size());
  const std::string word = commandLine.substr(begin, end - begin);
  if (word.find('/') != std::string::npos) return commandLine;
  const std::string file = fileOfCurrentDirectory(word);
  if (file.empty()) return commandLine;
  // The "./" keeps the shell from searching PATH. With a file PROG, the line "  prog a b" becomes
  // "./PROG a b": leading spaces go, the rest keeps its own.
  return shellQuoted("./" + file) + commandLine.substr(end);
}

namespace {

// The first word of a command line.
std::string firstWord(const std::string& commandLine) {
  const std::size_t begin = commandLine.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  const std::size_t end = std::min(commandLine.find(' ', begin), commandLine.size());
  return commandLine.substr(begin, end - begin);
}

bool isFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string ShellInterpreter::programFile(const std::string& commandLine) {
  const std::string word = firstWord(commandLine);
  if (word.find('/') != std::string::npos) return word;
  return fileOfCurrentDirectory(word);
}

ProgramFound ShellInterpreter::findProgram(const std::string& commandLine) {
  const std::string word = firstWord(commandLine);
  if (word.empty()) return ProgramFound::missing;
  if (const std::string file = programFile(commandLine); !file.empty()) {
    // A word that names a path or a local file is settled here; PATH is not tried after it.
    if (!isFile(file)) return ProgramFound::missing;
    return ::access(file.c_str(), X_OK) == 0 ? ProgramFound::runnable : ProgramFound::notExecutable;
  }
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "";
  // The bound is <= so that an empty last field is visited too: for "/bin:" the second pass starts
  // at 5, the size, and yields an empty directory, which stands for the current one.
  for (std::size_t from = 0; from <= directories.size();) {
    std::size_t colon = directories.find(':', from);
    if (colon == std::string::npos) colon = directories.size();
    const std::string directory = directories.substr(from, colon - from);
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + word;
    if (isFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return ProgramFound::runnable;
    from = colon + 1;
  }
  return ProgramFound::missing;
}

ProgramRun ShellInterpreter::run(const std::string& commandLine) {
  // Resolved before the terminal is suspended, so an ambiguous name throws with the terminal
  // untouched.
  const std::string line = resolveCommandLine(commandLine);
  if (suspend_) suspend_();
  std::optional<ProgramRun> started;
  try {
    started = spawnAndWait(line);
  } catch (...) {
    if (resume_) resume_();
    throw;
  }
  if (resume_) resume_();
  // Thrown only after the resume, so the caller has its terminal back when the error arrives.
  if (!started)
    throw DeviceError(ErrorNumber::illegalFunctionCall,
                      "cannot start the command interpreter for " + commandLine);
  return *started;
}

}  // namespace qv
