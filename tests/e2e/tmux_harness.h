#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv::e2e {

/// A program in a detached tmux session of its own (a private server socket), 80 x 25; the
/// pane stays after the program ends so that its last state can be read. The server is
/// killed when the object goes.
class TmuxSession {
 public:
  explicit TmuxSession(const std::string& command, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Keys by tmux's names ("Up", "C-PPage", "M-l") or literal text.
  void sendKeys(const std::vector<std::string>& keys);
  /// Gives the window another size, as a resized terminal does.
  void resize(int columns, int rows);
  /// Bytes exactly as given, as if the outer terminal had sent them.
  void sendBytes(const std::string& bytes);
  /// Pastes the text byte for byte (line feeds stay line feeds), framed by the bracketed-paste
  /// sequences when the program asked for them.
  void paste(const std::string& text);
  /// The pane's rows; with `escapes`, with the SGR sequences of the cells' colours.
  std::string capture(bool escapes = false);
  /// Row r (from 1), trailing blanks removed.
  std::string row(int r);
  /// A tmux format expanded for the pane ("#{alternate_on}").
  std::string display(const std::string& format);
  /// Waits until the pane shows the text; false after the time-out.
  bool waitForText(const std::string& text, std::chrono::milliseconds timeout);
  /// Waits until the condition holds; false after the time-out.
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
  /// Waits until row r (from 1) holds the text.
  bool waitUntilRow(int r, const std::string& text, std::chrono::milliseconds timeout);
  /// Waits until the format expands to the value.
  bool waitForFormat(const std::string& format, const std::string& value,
                     std::chrono::milliseconds timeout);

 private:
  std::string tmux(std::vector<std::string> arguments);
  std::string socket_;
};

}  // namespace qv::e2e
