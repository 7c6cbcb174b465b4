#pragma once

#include "platform/mouse_driver.h"

namespace qv {

class TerminalInput;

/// The mouse driver over the terminal's mouse reports (xterm SGR or X10 encoding, as curses
/// chooses for the terminal). Reading the buttons reads the terminal, so a loop that waits for
/// the buttons to go up sees them go up; while a button is down that read waits for the
/// terminal. Mouse reporting is switched on while this lives.
class TerminalMouse : public MouseDriver {
 public:
  explicit TerminalMouse(TerminalInput& input);
  ~TerminalMouse() override;
  TerminalMouse(const TerminalMouse&) = delete;
  TerminalMouse& operator=(const TerminalMouse&) = delete;

  std::int16_t call(int code) override;
  int wheelTurns() override;

  /// True when the terminal reports the mouse.
  bool present() const { return present_; }
  /// Whether the pointer is shown (operations 4 and 5).
  bool pointerShown() const { return shown_; }

 private:
  TerminalInput& input_;
  bool present_ = false;
  bool shown_ = false;
};

}  // namespace qv
