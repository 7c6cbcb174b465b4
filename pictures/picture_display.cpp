#include "pictures/picture_display.h"

#include "pictures/picture_drawing.h"
#include "shell/message_line.h"
#include "shell/program.h"
#include "shell/trapped_files.h"

namespace qv {

void showPicture(Program& p, const std::string& name) {
  try {
    if (drawPictureFile(p.files.untrapped(), p.video, name)) return;
  } catch (const DeviceError& error) {
    // The adapter cannot show the mode; the picture file is closed already.
    handleDeviceError(p, error.number);
    return;
  }
  soundBell(p);
  p.screen.color(15, 0);
  p.screen.clearTextArea();
  p.screen.locate(10, 1);
  printCentred(p, "File " + name + " not found.");
  printCentred(p, "Press any key to continue.");
}

}  // namespace qv
