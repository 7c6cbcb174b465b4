#include <string>

#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

// Row 25 asks the user to fix the drive; the failed operation is then carried out again.
void deviceMessage(Program& p, const std::string& text) {
  showMessage(p, text + " and press space bar.");
  while (waitForKey(p) != keys::space) {
  }
}

[[noreturn]] void notFound(Program& p) {
  Document& d = p.document;
  switch (p.fileContext) {
    case 1:
      p.screen.clearTextArea();
      p.screen.locate(10, 1);
      printCentred(p, "No files found. Program aborting.");
      throw EndProgram{};
    case 3:
      printCentred(p, "File " + d.textFileName + " not found.");
      throw ResumeAt{Step::askTextFileName};
    case 4:
      printCentred(p, "File " + d.controlFileName + " not found.");
      throw ResumeAt{Step::askControlFileName};
    case 5:
      printCentred(p, "The file " + d.textFileName + " specified by " + d.controlFileName);
      printCentred(p, "is missing. Program aborting.");
      throw EndProgram{};
    default:
      p.screen.clearTextArea();
      p.screen.locate(1, 1);
      printCentred(p, "Undefined file not found. Program aborting.");
      throw EndProgram{};
  }
}

}  // namespace

void handleDeviceError(Program& p, int number) {
  if (!p.trapInstalled) throw DeviceError(number);
  p.files.untrapped().discardAll();
  soundBell(p);
  switch (number) {
    case 53:
    case 75:
    case 76:
    case 64:
      notFound(p);
    case 68:
    case 5:
      p.screen.clearTextArea();
      p.screen.locate(10, 1);
      printCentred(p, "You do not have necessary hardware to do this.");
      waitForSpaceBar(p, "");
      throw ResumeAt{Step::drawPageAtColumnOne};
    case 24:
    case 25:
    case 27:
    case 57:
      return deviceMessage(p, "Device not ready. Fix and");
    case 72:
      return deviceMessage(p, "Bad disk. Replace");
    case 61:
    case 67:
      return deviceMessage(p, "Disk full. Replace");
    case 70:
      return deviceMessage(p, "Disk write protected. Change disk");
    case 71:
      return deviceMessage(p, "Disk not ready. Fix");
    default:
      p.screen.locate(12, 1);
      printCentred(p, "Error #" + std::string(number >= 0 ? " " : "") + std::to_string(number) +
                          ". Inform Tavelmoor.");
      waitForSpaceBar(p, "");
      throw ResumeAt{Step::drawPageAtColumnOne};
  }
}

}  // namespace qv
