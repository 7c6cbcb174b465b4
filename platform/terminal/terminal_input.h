#pragma once

#include <cwchar>
#include <deque>
#include <map>
#include <optional>

#include "platform/keyboard.h"

namespace qv {

class TerminalPresenter;

/// The mouse as the terminal's reports leave it: the pointer's cell (from 1) and the buttons
/// pressed and not yet released (bit 0 left, bit 1 right).
struct MouseState {
  int column = 1;
  int row = 1;
  int buttons = 0;
};

/// Reads what the terminal sends and decodes it: keys into PC keys (queued until taken),
/// mouse reports into a MouseState, resizes into a repaint. Keys and mouse share this one
/// reader, so keys read while the mouse is polled are kept for the keyboard. Needs a
/// TerminalSession.
class TerminalInput {
 public:
  explicit TerminalInput(TerminalPresenter& presenter);

  /// Presents the screen, then reads everything the terminal has sent, waiting up to
  /// `waitMilliseconds` for the first of it.
  void pump(int waitMilliseconds);
  /// The oldest key read and not yet taken.
  std::optional<Key> takeKey();

  MouseState mouse;

 private:
  void decodeCharacter(wint_t character);
  void decodeCode(int code);
  void decodeMouse();
  void learnSequences();

  TerminalPresenter& presenter_;
  std::deque<Key> keys_;
  std::map<int, Key> codes_;  ///< curses key codes to PC keys, some assigned at run time
};

}  // namespace qv
