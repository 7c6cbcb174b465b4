#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// <M>: begins a new link, or sets the destination of the pending one.
Step markCommand(Program& p);
/// <U>: removes the link under the cursor.
Step unmarkCommand(Program& p);

}  // namespace qv
