#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// Writes the encoded text file of the open document.
void encodeEtf(Program& p);
/// Rebuilds the text file and the link table from the encoded text file chosenFileName.
Step decodeEtf(Program& p);

}  // namespace qv
