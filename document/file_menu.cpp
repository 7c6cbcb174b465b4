#include "document/file_menu.h"

#include "document/saving.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

// The file-type menu is not built yet: the way to it says how to start with a control file and
// ends the program.
Step showFileTypeMenu(Program& p) {
  cancelPendingMark(p);
  guardQuestion(p);         // unsaved changes are offered for saving before anything else
  keepDocumentOnScreen(p);  // until another document is open
  selectTitleColors(p);
  p.screen.clearTextArea();
  p.screen.locate(11, 1);
  printCentred(p, "Start Quorvane Generator with the name of a control file,");
  printCentred(p, "for example: quorvane GUIDE");
  waitForSpaceBar(p, "");
  return Step::endProgram;
}
Step askTextFileName(Program&) {
  return Step::endProgram;
}
Step askControlFileName(Program&) {
  return Step::endProgram;
}

}  // namespace qv
