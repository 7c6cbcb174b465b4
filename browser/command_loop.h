#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// The block cursor at cursorRow, cursorColumn, then the wait for a command.
Step placeCursor(Program& p);
/// Waits for a key or a click and hands over to the command.
Step waitForCommand(Program& p);
/// The one-line scroll towards the start of the document.
Step scrollUpOneLine(Program& p);
/// The one-line scroll towards the end of the document.
Step scrollDownOneLine(Program& p);
/// <D>isk: saves, then row 25 shows the legend again. Refused while no document is loaded
/// (a failed open left none), so that no control file is written for a document never read.
Step diskCommand(Program& p);
/// Asks about unsaved changes and ends the program.
Step quitProgram(Program& p);

}  // namespace qv
