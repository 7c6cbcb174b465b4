#include "browser/search.h"

#include "shell/program.h"

namespace qv {

// Search is not built yet.
Step searchCommand(Program&) {
  return Step::waitForCommand;
}

}  // namespace qv
