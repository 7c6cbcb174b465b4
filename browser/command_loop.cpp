#include "browser/command_loop.h"

#include "browser/marking.h"

#include <algorithm>

#include "document/saving.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

constexpr std::int32_t pageStep = 23;

// The letter commands in the order the loop compares them, with the step each hands over to.
struct LetterCommand {
  char letter;
  bool hasCtrlForm;
  Step step;
};

constexpr LetterCommand letterCommands[] = {
    {'L', true, Step::loadCommand},   {'D', true, Step::diskCommand},
    {'M', false, Step::markCommand},  // Ctrl+M is the Enter key
    {'J', true, Step::jumpCommand},   {'B', true, Step::backCommand},
    {'U', true, Step::unmarkCommand}, {'Q', true, Step::quitProgram},
    {'S', true, Step::searchCommand},
};

bool givesLetter(Key key, char letter, bool hasCtrlForm) {
  if (key.extended()) return key.scanCode == altScanCode(letter);
  if (upperKey(key).character == static_cast<std::uint8_t>(letter)) return true;
  return hasCtrlForm && key.character == (static_cast<std::uint8_t>(letter) & 0x1F);
}

Step pageUp(Program& p) {
  Document& d = p.document;
  if (d.topOffset == 0) return Step::waitForCommand;
  d.topOffset = std::max(0, d.topOffset - pageStep);
  return Step::drawPageAtColumnOne;
}

Step pageDown(Program& p) {
  Document& d = p.document;
  if (d.topOffset + TextScreen::textRows >= d.lineCount) return Step::waitForCommand;
  d.topOffset += pageStep;
  if (d.topOffset + TextScreen::textRows > d.lineCount)
    d.topOffset = d.lineCount - TextScreen::textRows;
  return Step::drawPageAtColumnOne;
}

Step home(Program& p) {
  p.document.topOffset = 0;
  return Step::drawPageAtColumnOne;
}

Step end(Program& p) {
  p.document.topOffset = std::max(0, p.document.lineCount - TextScreen::textRows);
  return Step::drawPageAtColumnOne;
}

// Escape while a new link waits for its destination: the link is dropped and the page where
// the marking began comes back.
Step escapePendingMark(Program& p) {
  cancelPendingMark(p);
  p.document.topOffset = p.view.markSavedTopOffset;
  return Step::drawPageAtColumnOne;
}

// The step a key leads to, or none for a key that matches nothing (it goes on to the mouse).
std::optional<Step> actOnKey(Program& p, Key key) {
  for (const LetterCommand& command : letterCommands) {
    if (givesLetter(key, command.letter, command.hasCtrlForm)) {
      p.commandKey = key;
      return command.step;
    }
  }
  ViewState& v = p.view;
  const Document& d = p.document;
  if (key == keys::up) {
    if (v.cursorRow < 2) return Step::scrollUpOneLine;
    v.cursorRow -= 1;
    return Step::placeCursor;
  }
  if (key == keys::down) {
    if (d.topOffset + v.cursorRow >= d.lineCount) return Step::waitForCommand;
    if (v.cursorRow > 23) return Step::scrollDownOneLine;
    v.cursorRow += 1;
    return Step::placeCursor;
  }
  if (key == keys::left) {
    v.cursorColumn = v.cursorColumn <= 1 ? TextScreen::columns : v.cursorColumn - 1;
    return Step::placeCursor;
  }
  if (key == keys::right) {
    v.cursorColumn = v.cursorColumn >= TextScreen::columns ? 1 : v.cursorColumn + 1;
    return Step::placeCursor;
  }
  if (key == keys::ctrlPageUp) return Step::scrollUpOneLine;
  if (key == keys::ctrlPageDown) return Step::scrollDownOneLine;
  if (key == keys::pageUp) return pageUp(p);
  if (key == keys::pageDown) return pageDown(p);
  if (key == keys::end || key == keys::ctrlEnd) return end(p);
  if (key == keys::home || key == keys::ctrlHome) return home(p);
  if (key == keys::escape && v.markPending) return escapePendingMark(p);
  // Keys that the command bar leaves free, as other readers of the terminal have them.
  if (key == keys::space) return pageDown(p);
  if (key == charKey('/')) return Step::searchCommand;
  if (key == charKey('n')) return Step::searchAgainCommand;
  if (key == keys::f1 || key == charKey('?')) return Step::helpCommand;
  return std::nullopt;
}

// Three lines a notch, as other readers of the terminal scroll, one line at a time.
constexpr std::int32_t wheelStep = 3;

std::optional<Step> scrollByWheel(Program& p) {
  std::int32_t& lines = p.view.wheelLines;
  if (lines > 0) {
    --lines;
    return Step::scrollDownOneLine;
  }
  if (lines < 0) {
    ++lines;
    return Step::scrollUpOneLine;
  }
  return std::nullopt;
}

// A click, acted on where the button was let go; none when it asks for nothing.
std::optional<Step> actOnClick(Program& p, int buttons, int column, int row) {
  const bool left = buttons == 1;
  if (row == TextScreen::rows) {
    if (column >= 1 && column <= 4) return left ? pageUp(p) : Step::scrollUpOneLine;
    if (column >= 75) return left ? pageDown(p) : Step::scrollDownOneLine;
    if (column >= 6 && column <= 9) return home(p);
    if (column >= 71 && column <= 73) return end(p);
    return std::nullopt;
  }
  if (row < 1 || row > TextScreen::textRows) return std::nullopt;
  p.commandKey = std::nullopt;
  if (!left) return Step::backCommand;
  p.view.cursorColumn = column;
  p.view.cursorRow = row;
  p.screen.locate(row, column);
  p.screen.showCursor(true);
  return Step::jumpCommand;
}

}  // namespace

Step placeCursor(Program& p) {
  p.screen.locate(p.view.cursorRow, p.view.cursorColumn);
  p.screen.showCursor(true);
  p.screen.setCursorShape(CursorShape::block);
  return Step::waitForCommand;
}

Step waitForCommand(Program& p) {
  // Whatever was being opened is over once commands are read: a copy kept for a failed open
  // must never come back after a later, unrelated failure.
  forgetDocumentOnScreen(p);
  if (auto step = scrollByWheel(p)) return *step;
  for (;;) {
    if (p.mousePresent) p.mouse.call(4);
    std::optional<Key> key;
    do {
      key = p.keys.poll();
    } while (!key && !p.mousePresent);
    // Pasted text is no command, however it is made up.
    if (key && !key->pasted) {
      if (auto step = actOnKey(p, *key)) return *step;
    }
    if (!p.mousePresent) continue;
    if (const int turns = p.mouse.wheelTurns()) {
      p.view.wheelLines = std::clamp(turns, -100, 100) * wheelStep;
      if (auto step = scrollByWheel(p)) return *step;
    }
    const int buttons = p.mouse.call(3);
    if (buttons == 0) continue;
    // A press that both buttons took part in is no click, nor are its releases: wait until
    // all are up and act on nothing.
    int pressed = buttons;
    while (const int down = p.mouse.call(3))
      pressed |= down;
    if (pressed != 1 && pressed != 2) continue;
    p.mouse.call(5);
    const int column = p.mouse.call(1);
    const int row = p.mouse.call(2);
    if (auto step = actOnClick(p, buttons, column, row)) return *step;
  }
}

Step scrollUpOneLine(Program& p) {
  Document& d = p.document;
  if (d.topOffset == 0) {
    p.view.wheelLines = 0;
    return Step::waitForCommand;
  }
  if (p.mousePresent) p.mouse.call(5);
  p.screen.scrollTextArea(-1, makeAttribute(p.colors.normalForeground, p.colors.normalBackground));
  d.topOffset -= 1;
  p.view.redrawFirstRow = 1;
  p.view.redrawLastRow = 1;
  return Step::drawRows;
}

Step scrollDownOneLine(Program& p) {
  Document& d = p.document;
  if (d.topOffset + TextScreen::textRows >= d.lineCount) {
    p.view.wheelLines = 0;
    return Step::waitForCommand;
  }
  if (p.mousePresent) p.mouse.call(5);
  d.topOffset += 1;
  selectNormalColors(p);
  p.screen.scrollTextArea(1, p.screen.attribute());
  p.view.redrawFirstRow = TextScreen::textRows;
  p.view.redrawLastRow = TextScreen::textRows;
  return Step::drawRows;
}

Step diskCommand(Program& p) {
  if (p.document.controlFileName.empty()) {
    waitForSpaceBar(p, "No document is loaded. ");
    return Step::finishDrawing;
  }
  saveDocument(p);
  return Step::finishDrawing;
}

Step quitProgram(Program& p) {
  guardQuestion(p);
  if (p.mousePresent) {
    p.mouse.call(0);
    p.mouse.call(5);
  }
  p.screen.color(7, 0);
  p.screen.locate(1, 1);
  p.screen.showCursor(true);
  p.screen.setCursorShape(CursorShape::underline);
  p.screen.clearTextArea();
  p.quitByCommand = true;
  return Step::endProgram;
}

}  // namespace qv
