#include "pictures/picture_display.h"

#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

// Pictures are not built yet: every picture is reported as not found.
void showPicture(Program& p, const std::string& name) {
  soundBell(p);
  p.screen.color(15, 0);
  p.screen.clearTextArea();
  p.screen.locate(10, 1);
  printCentred(p, "File " + name + " not found.");
  printCentred(p, "Press any key to continue.");
}

}  // namespace qv
