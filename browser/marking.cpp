#include "browser/marking.h"

#include "shell/program.h"

namespace qv {

// Marking is not built yet.
Step markCommand(Program&) {
  return Step::waitForCommand;
}
Step unmarkCommand(Program&) {
  return Step::waitForCommand;
}

}  // namespace qv
