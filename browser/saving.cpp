#include "browser/saving.h"

#include "shell/program.h"

namespace qv {

// Saving is not built yet.
void saveDocument(Program&) {}
void guardQuestion(Program&) {}
Step diskCommand(Program&) {
  return Step::finishDrawing;
}

}  // namespace qv
