#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// F1 or "?": every key and mouse action on one screen, in the colours of the page; any key
/// or click puts the page back as it was.
Step helpCommand(Program& p);

}  // namespace qv
