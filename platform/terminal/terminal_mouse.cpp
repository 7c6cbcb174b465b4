#include "platform/terminal/terminal_mouse.h"

#include <curses.h>

#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal_input.h"

namespace qv {

TerminalMouse::TerminalMouse(TerminalInput& input) : input_(input) {
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) return;
  // curses switches the terminal's mouse reports on, in the encoding it chooses for the
  // terminal; TerminalInput decodes them.
  const mmask_t wanted = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED;
  present_ = ::mousemask(wanted, nullptr) != 0 && ::has_mouse();
  input_.keepMouseReports(present_);
}

TerminalMouse::~TerminalMouse() {
  if (present_) ::mousemask(0, nullptr);
}

int TerminalMouse::wheelTurns() {
  input_.mouseWatched = true;
  return input_.takeWheelTurns();
}

std::int16_t TerminalMouse::call(int code) {
  switch (code) {
    case 0:
      shown_ = false;
      return present_ ? -1 : 0;
    case 1:
      return static_cast<std::int16_t>(input_.mouse.column);
    case 2:
      return static_cast<std::int16_t>(input_.mouse.row);
    case 3:
      input_.mouseWatched = true;
      if (!input_.takeMouseReport()) {
        // While a button is down the caller waits for it to come up: wait for the terminal.
        input_.pump(input_.mouse.buttons != 0);
        input_.takeMouseReport();
      }
      return static_cast<std::int16_t>(input_.mouse.buttons);
    case 4:
      shown_ = true;
      return 0;
    case 5:
      shown_ = false;
      return 0;
    default:
      return 0;
  }
}

}  // namespace qv
