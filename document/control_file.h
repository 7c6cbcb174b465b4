#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// Opens the document of controlFileName: its text file name, line and link counts and links.
Step readControlFile(Program& p);
/// The reading steps: closes every file, opens controlFileName exactly as it stands (with
/// fileContext set to `openContext` during the open) and reads the text file name, the counts
/// and the link table into the document. Back uses it with context 0.
void readControlFileData(Program& p, int openContext);
/// Writes the control file of the open document.
void writeControlFile(Program& p);

}  // namespace qv
