#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// Writes the control file and, on request, the encoded text file.
void saveDocument(Program& p);
/// Offers to save unsaved changes.
void guardQuestion(Program& p);
/// <D>isk: saves, then row 25 shows the legend again.
Step diskCommand(Program& p);

}  // namespace qv
