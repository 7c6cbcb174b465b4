#pragma once

#include "shell/step.h"

namespace qv {

struct Program;

/// Checks a plain text file chosen as a new document (chosenFileName) against the line rules
/// and counts its lines, then loads it.
Step examineTextFile(Program& p);
/// Reads textFileName into the line window and builds the line-position table, then shows
/// the document from its first line.
Step loadTextFile(Program& p);
/// The loading steps without the drawing that follows: window, line positions, checks and
/// messages, documentChanged = 0. Back uses it before it shows its saved reading position.
void loadTextFileData(Program& p);

}  // namespace qv
