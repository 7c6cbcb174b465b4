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
/// Drops a link that waits for its destination and puts the command bar back as the legend,
/// without drawing; does nothing when no mark is pending. Every load of another document
/// calls it first, so that no loaded or saved table holds a link without a destination.
void cancelPendingMark(Program& p);

}  // namespace qv
