#pragma once

#include "platform/terminal/terminal_charset.h"

namespace qv {

/// The terminal, taken over for the program's lifetime: the locale's character set (`charset`),
/// curses in raw mode
/// (no flow control, no signal keys, Enter as 13) and keypad decoding.
/// The terminal is given back on every way out: the destructor, SIGTERM, SIGHUP, SIGINT and
/// SIGQUIT sent from outside, a crash (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, handled on a
/// stack of their own so that a stack overflow is covered too) and std::terminate.
class TerminalSession {
 public:
  /// Throws std::runtime_error when standard input and output are not a usable terminal.
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  /// Hands the terminal to another program (the shell's mode, the normal screen).
  void suspend();
  /// Takes it back; the caller repaints the whole screen.
  void resume();
  /// Stops the program as a job-control shell's Ctrl+Z does (SIGTSTP to its process group)
  /// and returns when it is continued. Where no shell could continue it (a process group
  /// without one), the stop is refused by the system and this returns at once.
  static void stopUntilContinued();

  /// The character set of the locale the terminal is used in, as a table of code page 437.
  const TerminalCharset& charset() const { return charset_; }

 private:
  TerminalCharset charset_;
};

}  // namespace qv
