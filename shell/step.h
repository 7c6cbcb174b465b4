#pragma once

namespace qv {

/// The system's entry points. They do not return to their callers: each runs and names the
/// next one, and the trampoline (runProgram) carries on from there.
enum class Step {
  endProgram,
  startProgram,
  openDocumentByName,
  showFileTypeMenu,
  askTextFileName,
  askControlFileName,
  examineTextFile,
  readControlFile,
  loadTextFile,
  decodeEtf,
  drawPageFromTop,
  drawPageAtColumnOne,
  drawPage,
  drawRows,
  finishDrawing,
  placeCursor,
  waitForCommand,
  scrollUpOneLine,
  scrollDownOneLine,
  quitProgram,
  loadCommand,
  diskCommand,
  markCommand,
  jumpCommand,
  backCommand,
  unmarkCommand,
  searchCommand,
  searchAgainCommand,
  helpCommand,
  stepCount,  ///< how many steps there are; no step itself
};

/// The name of a step, for messages and tests.
const char* stepName(Step step);

/// Ends the program: Quit, Esc at "Press space bar to continue." and every abort. Before it
/// ends, unsaved changes are offered for saving. `exitStatus` is what the process returns:
/// 1 for an abort, 0 where the user chose to end (Esc at "Press space bar to continue.").
struct EndProgram {
  int exitStatus = 1;
};

/// The error trap's way back to one of its fixed points.
struct ResumeAt {
  Step step;
};

}  // namespace qv
