#pragma once

#include <string>

#include "shell/step.h"

namespace qv {

struct Program;

/// Writes the encoded text file of the open document (etfFileName, named after the control
/// file): the text with every link embedded as markers. Links that cannot be placed (columns
/// outside their line, a destination outside the text) are left out, and the author is told
/// how many on row 25.
void encodeEtf(Program& p);
/// Rebuilds the text file and the link table from the encoded text file that belongs to the
/// chosen name (chosenFileName), saves the control file and loads the document. A bad marker
/// or a line that becomes too long puts the old text file back and ends the program.
Step decodeEtf(Program& p);

/// Carries an import that a crash cut off to its end, or undoes it, so that the text file and
/// the control file of the document are both old or both new; row 25 of the next page says
/// which was done. Nothing is done when no import of this control file was under way.
void finishInterruptedImport(Program& p, const std::string& controlFileName);

}  // namespace qv
