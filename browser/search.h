#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// Asks for a word or phrase and shows the next line that holds it.
Step searchCommand(Program& p);
/// Searches again for the text searched for last, from the cursor's line on, without asking;
/// "String not found." when there is none or no text was searched for yet.
Step searchAgainCommand(Program& p);

}  // namespace qv
