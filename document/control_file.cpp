#include "document/control_file.h"

#include "shell/program.h"

namespace qv {

// Control files are not built yet.
Step readControlFile(Program&) {
  return Step::endProgram;
}
void readControlFileData(Program&, int) {}
void writeControlFile(Program&) {}

}  // namespace qv
