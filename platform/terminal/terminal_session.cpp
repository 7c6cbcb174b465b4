#include "platform/terminal/terminal_session.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace qv {

namespace {

// What a signal handler needs to give the terminal back: only plain data, written before the
// handlers can run, so that the handler calls nothing but write() and tcsetattr().
struct Restore {
  char sequence[512] = {};
  std::size_t length = 0;
  struct termios saved {};
  bool haveSaved = false;
  int fd = STDOUT_FILENO;
  volatile sig_atomic_t active = 0;
};
Restore restore;

// Signals sent from outside, then the crashes: a failed assert or a sanitizer's abort, a bad
// memory access (a stack overflow among them), a bad instruction or arithmetic.
constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                  SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousActions[std::size(handledSignals)];
struct sigaction previousStop {};

// The handlers run on a stack of their own, so that a stack overflow reaches them too.
alignas(16) char alternateStack[1 << 16];
bool ownAlternateStack = false;
std::terminate_handler previousTerminate = nullptr;
SCREEN* screen = nullptr;

void restoreTerminalNow() {
  if (!restore.active) return;
  restore.active = 0;
  std::size_t done = 0;
  while (done < restore.length) {
    const ssize_t n = ::write(restore.fd, restore.sequence + done, restore.length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (restore.haveSaved) ::tcsetattr(restore.fd, TCSANOW, &restore.saved);
}

void onSignal(int sig, siginfo_t* info, void*) {
  restoreTerminalNow();
  // The action from before the session takes over: the default one (ending the program, with
  // a core dump for a crash), or the report of a sanitizer that was there first.
  for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
    if (handledSignals[i] != sig) continue;
    const struct sigaction& previous = previousActions[i];
    const bool handler = (previous.sa_flags & SA_SIGINFO)
                             ? previous.sa_sigaction != nullptr
                             : (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN);
    if (handler) {
      ::sigaction(sig, &previous, nullptr);
    } else {
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      ::sigemptyset(&fallback.sa_mask);
      ::sigaction(sig, &fallback, nullptr);
    }
  }
  // A fault that the processor raised comes again when the faulting instruction runs again,
  // now to that action; any other signal is raised anew (SA_NODEFER lets it act at once).
  const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
  if (fault && info && info->si_code > 0) return;
  ::raise(sig);
}

void onTerminate() {
  restoreTerminalNow();
  if (previousTerminate) previousTerminate();
  std::abort();
}

void append(std::string& out, const char* capability) {
  const char* value = ::tigetstr(capability);
  if (value && value != reinterpret_cast<const char*>(-1)) out += value;
}

// Bracketed paste (pasted text framed, so that it cannot pass for typed commands): the
// terminal description's sequences, else the standard ones, which terminals without the mode
// ignore.
std::string bracketedPaste(bool on) {
  const char* value = ::tigetstr(on ? "BE" : "BD");
  if (value && value != reinterpret_cast<const char*>(-1)) return value;
  return on ? "\033[?2004h" : "\033[?2004l";
}

void writeBracketedPaste(bool on) {
  std::fputs(bracketedPaste(on).c_str(), stdout);
  std::fflush(stdout);
}

// The bytes that undo what the program does to the terminal: mouse reporting off, bracketed
// paste off, colours off, the normal screen, keypad mode off, the cursor visible as an
// underline.
std::string resetSequence() {
  std::string out;
  const char* mouse = ::tigetstr("kmous");
  if (mouse && mouse != reinterpret_cast<const char*>(-1) && *mouse)
    out += "\033[?1006l\033[?1003l\033[?1002l\033[?1000l";
  out += bracketedPaste(false);
  append(out, "sgr0");
  append(out, "rmcup");
  append(out, "rmkx");
  append(out, "cnorm");
  const char* shape = ::tigetstr("Ss");
  if (shape && shape != reinterpret_cast<const char*>(-1)) out += ::tiparm(shape, 4);
  return out;
}

void writeUnderlineCursor() {
  const char* shape = ::tigetstr("Ss");
  if (shape && shape != reinterpret_cast<const char*>(-1)) {
    std::fputs(::tiparm(shape, 4), stdout);
    std::fflush(stdout);
  }
}

void putBackHandlers() {
  for (std::size_t i = 0; i < std::size(handledSignals); ++i)
    ::sigaction(handledSignals[i], &previousActions[i], nullptr);
  ::sigaction(SIGTSTP, &previousStop, nullptr);
  std::set_terminate(previousTerminate);
  if (ownAlternateStack) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ownAlternateStack = false;
  }
}

// An alternate stack for the handlers, unless one is set already (a sanitizer sets its own).
void useAlternateStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ownAlternateStack = ::sigaltstack(&stack, nullptr) == 0;
}

std::string termName() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

// The user's locale, whose character set is the terminal's; code page 437 is shown in it.
TerminalCharset useLocale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = ::nl_langinfo(CODESET);
  return TerminalCharset::forCodeset(codeset ? codeset : "");
}

// The table is made in its place in the session: a copy of its 12 KB on the stack, under the
// stack that curses takes to read the terminal's description, made the reader's stack deeper.
TerminalCharset charsetOfTerminal() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  return useLocale();
}

}  // namespace

TerminalSession::TerminalSession() : charset_(charsetOfTerminal()) {
  restore.fd = STDOUT_FILENO;
  restore.haveSaved = ::tcgetattr(restore.fd, &restore.saved) == 0;

  // Our handlers go in before curses starts, so that curses leaves these signals to us.
  useAlternateStack();
  struct sigaction action {};
  action.sa_sigaction = onSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  for (std::size_t i = 0; i < std::size(handledSignals); ++i)
    ::sigaction(handledSignals[i], &action, &previousActions[i]);
  previousTerminate = std::set_terminate(onTerminate);
  // A stop asked for from outside is the input's to handle (TerminalInput); until it is, the
  // stop is ignored. curses, finding it taken care of, then leaves it alone, instead of
  // ignoring it around every update and taking it back after (two system calls each).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTSTP, &ignore, &previousStop);

  screen = ::newterm(nullptr, stdout, stdin);
  if (!screen) {
    putBackHandlers();
    throw std::runtime_error("cannot use this terminal (TERM=" + termName() + ")");
  }
  const char* cup = ::tigetstr("cup");
  if (!cup || cup == reinterpret_cast<const char*>(-1)) {
    ::endwin();
    ::delscreen(screen);
    screen = nullptr;
    putBackHandlers();
    throw std::runtime_error("this terminal cannot place the cursor (TERM=" + termName() + ")");
  }
  const std::string sequence = resetSequence();
  restore.length = std::min(sequence.size(), sizeof restore.sequence);
  std::memcpy(restore.sequence, sequence.data(), restore.length);
  restore.active = 1;

  ::raw();
  ::nonl();
  ::noecho();
  // Until curses has once left the screen and come back, it sends what it has after every
  // cursor move (it takes such moves for calls from outside), so that one update reached the
  // terminal in a write for each row. Leaving and coming back before anything is drawn makes
  // it send an update in one write.
  ::def_prog_mode();
  ::endwin();
  ::refresh();
  ::keypad(stdscr, TRUE);
  ::scrollok(stdscr, FALSE);
  if (::has_colors()) ::start_color();
  writeBracketedPaste(true);
}

TerminalSession::~TerminalSession() {
  ::mousemask(0, nullptr);
  ::endwin();
  writeBracketedPaste(false);
  // Leaving the alternate screen undoes a cursor shape sent before it.
  writeUnderlineCursor();
  restore.active = 0;
  if (restore.haveSaved) ::tcsetattr(restore.fd, TCSANOW, &restore.saved);
  ::delscreen(screen);
  screen = nullptr;
  putBackHandlers();
}

void TerminalSession::suspend() {
  ::def_prog_mode();
  ::endwin();
  writeBracketedPaste(false);
  writeUnderlineCursor();
}

void TerminalSession::stopUntilContinued() {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  ::sigemptyset(&stop.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGTSTP, &stop, &previous);
  ::kill(0, SIGTSTP);
  ::sigaction(SIGTSTP, &previous, nullptr);
}

void TerminalSession::resume() {
  ::reset_prog_mode();
  ::refresh();
  // The keypad's application mode, which leaving curses switched off, as the start set it.
  std::string keypadOn;
  append(keypadOn, "smkx");
  std::fputs(keypadOn.c_str(), stdout);
  writeBracketedPaste(true);
}

}  // namespace qv
