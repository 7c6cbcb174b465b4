#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// Follows the link under the cursor.
Step jumpCommand(Program& p);
/// Goes back to the newest place of the back history.
Step backCommand(Program& p);

}  // namespace qv
