#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// Checks a plain text file chosen as a new document (chosenFileName) against the line rules
/// and counts its lines, then loads it.
Step examineTextFile(Program& p);
/// Reads textFileName into the line window and builds the line-position table.
Step loadTextFile(Program& p);

}  // namespace qv
