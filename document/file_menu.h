#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// The file-type menu: which kind of file to load, the listing and the name.
Step showFileTypeMenu(Program& p);
/// The "File name" prompt for a new text file.
Step askTextFileName(Program& p);
/// The "File name" prompt for a control file.
Step askControlFileName(Program& p);

}  // namespace qv
