#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// Opens the document of controlFileName: its text file name, line and link counts and links.
Step readControlFile(Program& p);
/// Writes the control file of the open document.
void writeControlFile(Program& p);

}  // namespace qv
