#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// The page drawer's five entry points; each runs on into the next.
Step drawPageFromTop(Program& p);      ///< topOffset := 0
Step drawPageAtColumnOne(Program& p);  ///< cursorColumn := 1
Step drawPage(Program& p);             ///< clear rows 1-24, cursor to row 1, whole page
Step drawRows(Program& p);             ///< draw rows redrawFirstRow to redrawLastRow
Step finishDrawing(Program& p);        ///< the command bar after a whole page

}  // namespace qv
