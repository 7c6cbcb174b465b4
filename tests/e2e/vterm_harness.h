#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv::e2e {

using namespace std::chrono_literals;

/// Generous, as the machine may be busy; a passing test never waits this long.
constexpr auto patience = 10s;

/// The path of a program built next to the tests.
std::string builtProgram(const std::string& name);

/// What a cell of the emulated terminal shows.
struct VtermCell {
  std::string text;     ///< UTF-8
  int foreground = -1;  ///< palette index (ANSI order), -1 for the default colour
  int background = -1;
  bool bold = false;
  bool reverse = false;
};

/// A program running in a pseudo-terminal, its output fed to libvterm: an xterm-like
/// terminal of 80 x 25 (or another size) whose cells, colours and modes a test reads back.
class VtermTerminal {
 public:
  VtermTerminal(const std::vector<std::string>& argv, int rows = 25, int columns = 80,
                const std::string& term = "xterm-256color");
  ~VtermTerminal();
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  /// Bytes as the terminal sends them for keys and mouse reports.
  void send(const std::string& bytes);
  /// Reads the program's output until the condition holds; false after the time-out.
  bool waitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = patience);
  /// Waits until some row shows the text.
  bool waitForText(const std::string& text, std::chrono::milliseconds timeout = patience);
  /// Waits until the program has ended; its wait status, or -1 after the time-out.
  int waitForExit(std::chrono::milliseconds timeout = patience);
  void signal(int sig);
  void resize(int rows, int columns);

  /// Row r (from 1) as UTF-8, trailing blanks removed.
  std::string row(int r) const;
  std::string screenText() const;
  VtermCell cell(int r, int c) const;
  /// True when the terminal's line discipline edits lines, echoes and sends the signal keys
  /// (ICANON, ECHO, ISIG), as a shell expects it after the program.
  bool lineEditing() const;
  int cursorRow() const;     ///< from 1
  int cursorColumn() const;  ///< from 1

  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool altScreen = false;
  int mouseMode = VTERM_PROP_MOUSE_NONE;
  int bells = 0;
  std::string output;  ///< every byte the program wrote

 private:
  bool readOnce(int timeoutMs);

  std::string pending_;  ///< the start of a sequence whose end has not arrived yet
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t child_ = -1;
  int status_ = 0;
  bool exited_ = false;
  int rows_;
  int columns_;
};

}  // namespace qv::e2e
