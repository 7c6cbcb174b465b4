#include "platform/terminal/terminal_platform.h"

#include <curses.h>

namespace qv {

TerminalPlatform::TerminalPlatform() {
  // Pictures need a terminal with colours.
  video.supportsGraphics = COLORS >= 8;
}

}  // namespace qv
