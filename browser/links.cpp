#include "browser/links.h"

#include "shell/program.h"

namespace qv {

// Link following is not built yet.
Step jumpCommand(Program&) {
  return Step::waitForCommand;
}
Step backCommand(Program&) {
  return Step::waitForCommand;
}

}  // namespace qv
