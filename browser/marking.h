#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// <M>: begins a new link (the word is chosen in a selection loop that reads keys itself), or,
/// while a link waits for its destination, sets it to the line under the cursor.
Step markCommand(Program& p);
/// <U>: removes the link under the cursor; the last finished record takes its index, and a
/// link that waits for its destination stays the last record.
Step unmarkCommand(Program& p);

}  // namespace qv
