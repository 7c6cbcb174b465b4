#include "document/file_menu.h"

#include "shell/program.h"

namespace qv {

// The file-type menu is not built yet.
Step showFileTypeMenu(Program&) {
  return Step::endProgram;
}
Step askTextFileName(Program&) {
  return Step::endProgram;
}
Step askControlFileName(Program&) {
  return Step::endProgram;
}

}  // namespace qv
