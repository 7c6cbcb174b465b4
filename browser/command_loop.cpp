#include "browser/command_loop.h"

#include "shell/program.h"

namespace qv {

Step placeCursor(Program& p) {
  p.screen.locate(p.view.cursorRow, p.view.cursorColumn);
  p.screen.showCursor(true);
  p.screen.setCursorShape(CursorShape::block);
  return Step::waitForCommand;
}

// The command loop is not built yet.
Step waitForCommand(Program&) {
  return Step::endProgram;
}
Step scrollUpOneLine(Program&) {
  return Step::waitForCommand;
}
Step scrollDownOneLine(Program&) {
  return Step::waitForCommand;
}
Step quitProgram(Program&) {
  return Step::endProgram;
}

}  // namespace qv
