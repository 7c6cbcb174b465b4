#include <string>

#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

// Row 25 asks the user to fix the drive. The space bar carries the failed operation out
// again. Esc gives it up, as such conditions mostly last here (a read-only directory, a full
// file system): the page comes back with row 25 saying what failed. Whatever the operation
// had changed stays as its own recovery left it; a save that did not finish leaves the
// document marked as changed.
void deviceMessage(Program& p, const std::string& text, const std::string& givenUp) {
  showMessage(p, text + " and press space bar.");
  for (;;) {
    const Key key = waitForKey(p);
    if (key == keys::space) return;
    if (key == keys::escape) {
      p.view.noticeText = givenUp.empty() ? "The operation was given up." : givenUp;
      throw ResumeAt{Step::drawPageAtColumnOne};
    }
  }
}

[[noreturn]] void notFound(Program& p) {
  Document& d = p.document;
  switch (p.fileContext) {
    case FileContext::listingAllFiles:
      p.screen.clearTextArea();
      p.screen.locate(10, 1);
      printCentred(p, "No files found. Program aborting.");
      throw EndProgram{};
    case FileContext::newTextFile:
      printCentred(p, "File " + d.textFileName + " not found.");
      throw ResumeAt{Step::askTextFileName};
    case FileContext::controlFile:
      printCentred(p, "File " + d.controlFileName + " not found.");
      throw ResumeAt{Step::askControlFileName};
    case FileContext::textOfControlFile:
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

// Several files match a name in different cases and none exactly: nothing is guessed. At a
// file-name prompt another name is asked for, as for a name not found; elsewhere the page
// comes back.
[[noreturn]] void ambiguousName(Program& p, const std::string& name) {
  const std::string text = "Several files are named " + (name.empty() ? std::string("so") : name) +
                           " in different cases; none was used.";
  switch (p.fileContext) {
    case FileContext::newTextFile:
      printCentred(p, text);
      throw ResumeAt{Step::askTextFileName};
    case FileContext::controlFile:
      printCentred(p, text);
      throw ResumeAt{Step::askControlFileName};
    default:
      p.screen.locate(12, 1);
      printCentred(p, text);
      waitForSpaceBar(p, "");
      throw ResumeAt{Step::drawPageAtColumnOne};
  }
}

}  // namespace

void clearDeviceMessage(Program& p) {
  const int row = p.screen.row();
  const int column = p.screen.column();
  const bool visible = p.screen.cursorVisible();
  showMessage(p, "");
  p.screen.locate(row, column);
  p.screen.showCursor(visible);
}

void handleDeviceError(Program& p, int number, const std::string& givenUp) {
  handleDeviceError(p, DeviceError(number), givenUp);
}

void handleDeviceError(Program& p, const DeviceError& error, const std::string& givenUp) {
  const int number = error.number;
  if (!p.trapInstalled) throw DeviceError(number, error.what(), error.name);
  p.files.discardAll();
  soundBell(p);
  // A text file whose symbolic links lead round in a circle cannot be read, as one that is
  // not there; another file that is such a link stays an unexpected error.
  if (number == ErrorNumber::symbolicLinkLoop && (p.fileContext == FileContext::newTextFile ||
                                                  p.fileContext == FileContext::textOfControlFile))
    notFound(p);
  switch (number) {
    case ErrorNumber::ambiguousName:
      ambiguousName(p, error.name);
    case ErrorNumber::fileNotFound:
    case ErrorNumber::pathFileAccessError:
    case ErrorNumber::pathNotFound:
    case ErrorNumber::badFileName:
      notFound(p);
    case ErrorNumber::deviceUnavailable:
    case ErrorNumber::illegalFunctionCall:
      p.screen.clearTextArea();
      p.screen.locate(10, 1);
      printCentred(p, "You do not have necessary hardware to do this.");
      waitForSpaceBar(p, "");
      throw ResumeAt{Step::drawPageAtColumnOne};
    case ErrorNumber::outOfMemory:
      p.screen.locate(12, 1);
      printCentred(p, "There is not enough memory to do this. Nothing has been changed.");
      waitForSpaceBar(p, "");
      throw ResumeAt{Step::drawPageAtColumnOne};
    case ErrorNumber::deviceTimeout:
    case ErrorNumber::deviceFault:
    case ErrorNumber::outOfPaper:
    case ErrorNumber::deviceIoError:
      return deviceMessage(p, "Device not ready. Fix and", givenUp);
    case ErrorNumber::diskMediaError:
      return deviceMessage(p, "Bad disk. Replace", givenUp);
    case ErrorNumber::diskFull:
    case ErrorNumber::tooManyFiles:
      return deviceMessage(p, "Disk full. Replace", givenUp);
    case ErrorNumber::diskWriteProtected:
      return deviceMessage(p, "Disk write protected. Change disk", givenUp);
    case ErrorNumber::diskNotReady:
      return deviceMessage(p, "Disk not ready. Fix", givenUp);
    default:
      p.screen.locate(12, 1);
      printCentred(p, "Error #" + std::string(number >= 0 ? " " : "") + std::to_string(number) +
                          ". Inform Tavelmoor.");
      waitForSpaceBar(p, "");
      throw ResumeAt{Step::drawPageAtColumnOne};
  }
}

}  // namespace qv
