#pragma once

#include <utility>

#include "shell/step.h"

namespace qv {

struct Program;

/// From launch to the first page: title, colour set-up, mouse, error trap, the named document.
Step startProgram(Program& p);
/// Opens the control file named by controlFileName, or goes to the file-type menu.
Step openDocumentByName(Program& p);

}  // namespace qv
