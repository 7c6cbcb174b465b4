#include "shell/program.h"

#include "browser/command_loop.h"
#include "browser/help.h"
#include "browser/links.h"
#include "browser/marking.h"
#include "browser/page.h"
#include "browser/search.h"
#include "document/control_file.h"
#include "document/etf.h"
#include "document/file_menu.h"
#include "document/saving.h"
#include "document/text_import.h"
#include "shell/startup.h"
#include "shell/trapped_files.h"

#include <new>

namespace qv {

Program::Program(Platform platform)
    : screen(platform.screen),
      keys(platform.keys),
      mouse(platform.mouse),
      files(platform.files, *this),
      interpreter(platform.interpreter),
      video(platform.video) {
  createEmptyDocument(document);
}

namespace {

struct StepEntry {
  Step step;
  const char* name;
  Step (*routine)(Program&);
};

Step endProgramStep(Program&) {
  return Step::endProgram;
}

// One table from every step to the routine that carries it out, in the order of Step: each
// entry names its step, and the compiler checks the order.
constexpr StepEntry steps[] = {
    {Step::endProgram, "endProgram", endProgramStep},
    {Step::startProgram, "startProgram", startProgram},
    {Step::openDocumentByName, "openDocumentByName", openDocumentByName},
    {Step::showFileTypeMenu, "showFileTypeMenu", showFileTypeMenu},
    {Step::askTextFileName, "askTextFileName", askTextFileName},
    {Step::askControlFileName, "askControlFileName", askControlFileName},
    {Step::examineTextFile, "examineTextFile", examineTextFile},
    {Step::readControlFile, "readControlFile", readControlFile},
    {Step::loadTextFile, "loadTextFile", loadTextFile},
    {Step::decodeEtf, "decodeEtf", decodeEtf},
    {Step::drawPageFromTop, "drawPageFromTop", drawPageFromTop},
    {Step::drawPageAtColumnOne, "drawPageAtColumnOne", drawPageAtColumnOne},
    {Step::drawPage, "drawPage", drawPage},
    {Step::drawRows, "drawRows", drawRows},
    {Step::finishDrawing, "finishDrawing", finishDrawing},
    {Step::placeCursor, "placeCursor", placeCursor},
    {Step::waitForCommand, "waitForCommand", waitForCommand},
    {Step::scrollUpOneLine, "scrollUpOneLine", scrollUpOneLine},
    {Step::scrollDownOneLine, "scrollDownOneLine", scrollDownOneLine},
    {Step::quitProgram, "quitProgram", quitProgram},
    {Step::loadCommand, "loadCommand", showFileTypeMenu},
    {Step::diskCommand, "diskCommand", diskCommand},
    {Step::markCommand, "markCommand", markCommand},
    {Step::jumpCommand, "jumpCommand", jumpCommand},
    {Step::backCommand, "backCommand", backCommand},
    {Step::unmarkCommand, "unmarkCommand", unmarkCommand},
    {Step::searchCommand, "searchCommand", searchCommand},
    {Step::searchAgainCommand, "searchAgainCommand", searchAgainCommand},
    {Step::helpCommand, "helpCommand", helpCommand},
};

constexpr bool inStepOrder() {
  for (std::size_t i = 0; i < std::size(steps); ++i)
    if (steps[i].step != static_cast<Step>(i)) return false;
  return true;
}

static_assert(std::size(steps) == static_cast<std::size_t>(Step::stepCount),
              "every step has its routine");
static_assert(inStepOrder(), "the table lists the steps in the order of Step");

}  // namespace

const char* stepName(Step step) {
  return steps[static_cast<std::size_t>(step)].name;
}

Step run(Program& p, Step step) {
  return steps[static_cast<std::size_t>(step)].routine(p);
}

namespace {

// An abort is about to end the program: unsaved links are offered for saving first, into the
// control file of the document they belong to (a failed open has put that one back). Whatever
// fails during that save ends the program as it was going to end.
void offerToSaveBeforeTheEnd(Program& p) {
  try {
    guardQuestion(p);
  } catch (const EndProgram&) {
  } catch (const ResumeAt&) {
  }
}

bool resumesAPrompt(Step step) {
  return step == Step::askControlFileName || step == Step::askTextFileName;
}

}  // namespace

void runProgram(Program& p, Step first) {
  Step step = first;
  while (step != Step::endProgram) {
    try {
      try {
        step = run(p, step);
      } catch (const std::bad_alloc&) {
        // A file too large for the memory there is: said in words, and the trap goes back to
        // the page, which is still the document's.
        handleDeviceError(p, ErrorNumber::outOfMemory);
        throw;
      }
    } catch (const EndProgram& end) {
      // A file its writer did not close is unfinished: it is thrown away, not committed.
      p.files.discardAll();
      putBackDocumentOnScreen(p);
      p.exitStatus = end.exitStatus;
      offerToSaveBeforeTheEnd(p);
      step = Step::endProgram;
    } catch (const ResumeAt& resume) {
      // At a file-name prompt the open goes on with another name; anywhere else it is over.
      if (!resumesAPrompt(resume.step)) putBackDocumentOnScreen(p);
      step = resume.step;
    }
  }
  p.files.untrapped().closeAll();
}

}  // namespace qv
