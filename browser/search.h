#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// Asks for a word or phrase and shows the next line that holds it.
Step searchCommand(Program& p);

}  // namespace qv
