#include "shell/startup.h"

#include "shell/program.h"

namespace qv {

// Start-up and the colour set-up are not built yet: the trap is installed and the named
// document opened at once.
Step startProgram(Program& p) {
  createEmptyDocument(p.document);
  p.view.legendText = commandBar;
  p.view.commandBarText = commandBar;
  p.trapInstalled = true;
  p.document.controlFileName = p.commandLineTail;
  return Step::openDocumentByName;
}

Step openDocumentByName(Program&) {
  return Step::endProgram;
}

}  // namespace qv
