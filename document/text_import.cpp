#include "document/text_import.h"

#include "shell/program.h"

namespace qv {

// Text import is not built yet.
Step examineTextFile(Program&) {
  return Step::endProgram;
}
Step loadTextFile(Program&) {
  return Step::endProgram;
}
void loadTextFileData(Program&) {}

}  // namespace qv
