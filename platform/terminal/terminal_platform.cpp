#include "platform/terminal/terminal_platform.h"

#include <curses.h>

namespace qv {

TerminalPlatform::TerminalPlatform() {
  // Pictures need a terminal with colours.
  video.supportsGraphics = COLORS >= 8;
  input.suspendProgram = [this] {
    presenter.settleScreens();
    session.suspend();
    TerminalSession::stopUntilContinued();
    session.resume();
    presenter.repaintAll();
  };
}

}  // namespace qv
