#pragma once

namespace qv {

struct Program;

/// Writes the control file and, when the author asks for it (and skipEtfQuestion is not set),
/// the encoded text file. A link that still waits for its destination is left out of both; the
/// mark stays pending. documentChanged is cleared once the control file is written and closed.
void saveDocument(Program& p);
/// Before Quit, the file-type menu and an abort: with unsaved changes, asks whether to save
/// them.
void guardQuestion(Program& p);

}  // namespace qv
