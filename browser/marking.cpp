/*
 * Makes and removes links at the cursor. A link takes two calls of markCommand, told apart by
 * markPending: the first appends a record and lets selectLinkWord read keys until the word's last
 * column is fixed, the second goes to setDestination, which stores the target and returns to the
 * page where the word was marked. Between the calls the unfinished record is the one at index
 * linkCount, so unmarkCommand has to keep it there.
 */
#include "browser/marking.h"

#include <string>

#include "browser/links.h"
#include "platform/text/line_rules.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

constexpr const char* selectPrompt = "Use cursor key to mark, then press ENTER.";
constexpr const char* destinationPrompt = "Move cursor to destination line and press <M>.";

// Draws the character of the line at a column of the cursor's row in the selected colours.
void drawCharacter(Program& p, const std::string& text, std::int32_t column) {
  const char c = shownCharacter(text[static_cast<std::size_t>(column - 1)]);
  p.screen.locate(p.view.cursorRow, column);
  p.screen.print(std::string(1, c));
}

// Each pass of the outer loop makes the cursor's column the word's last one and colours its
// character; keys that change nothing stay in the inner loop.
Step selectLinkWord(Program& p, const std::string& text) {
  ViewState& v = p.view;
  Document& d = p.document;
  Link& added = link(d, d.linkCount);
  const auto length = static_cast<std::int32_t>(text.size());
  for (;;) {
    added.linkLastColumn = static_cast<std::int16_t>(v.cursorColumn);
    selectLinkColors(p);
    drawCharacter(p, text, v.cursorColumn);
    p.screen.locate(v.cursorRow, v.cursorColumn);
    p.screen.showCursor(true);
    for (;;) {
      const Key key = waitForKey(p);
      if (key == keys::right) {
        if (length <= v.cursorColumn) continue;
        ++v.cursorColumn;
        break;
      }
      if (key == keys::left) {
        // The cursor cannot go left of the first column, so a word keeps at least one character.
        if (added.linkFirstColumn >= v.cursorColumn) continue;
        selectNormalColors(p);
        drawCharacter(p, text, v.cursorColumn);
        --v.cursorColumn;
        break;
      }
      if (key == keys::escape) {
        selectNormalColors(p);
        for (std::int32_t c = added.linkFirstColumn; c <= added.linkLastColumn; ++c)
          drawCharacter(p, text, c);
        v.cursorColumn = added.linkFirstColumn;
        v.markPending = 0;
        // Comes after the redraw and the cursor move, which still read the record's columns.
        added = Link{};
        --d.linkCount;
        v.legendText = v.commandBarText;
        showMessage(p, v.legendText);
        return Step::placeCursor;
      }
      // markPending stays 1, so the next markCommand sets the destination.
      if (key == keys::enter) {
        v.legendText = destinationPrompt;
        showMessage(p, v.legendText);
        return Step::placeCursor;
      }
    }
  }
}

Step setDestination(Program& p) {
  Document& d = p.document;
  ViewState& v = p.view;
  // Must be computed before topOffset is restored below. With topOffset 40 and the cursor on row 3
  // the target is 42, the topOffset that puts the cursor's line on row 1.
  link(d, d.linkCount).linkTarget = d.topOffset + v.cursorRow - 1;
  v.markPending = 0;
  v.legendText = v.commandBarText;
  d.documentChanged = -1;
  d.topOffset = v.markSavedTopOffset;
  return Step::drawPageAtColumnOne;
}

}  // namespace

Step markCommand(Program& p) {
  if (p.view.markPending) return setDestination(p);
  Document& d = p.document;
  ViewState& v = p.view;
  const std::int32_t line = lineOnRow(d, v.cursorRow);
  if (line > d.lineCount) return Step::waitForCommand;
  const std::string text = lineText(d, line);
  if (v.cursorColumn > static_cast<std::int32_t>(text.size())) return Step::waitForCommand;
  if (d.linkCount >= Document::maxLinks) {
    soundBell(p);
    return Step::waitForCommand;
  }
  v.markSavedTopOffset = d.topOffset;
  ++d.linkCount;
  Link& added = link(d, d.linkCount);
  added = Link{};
  added.linkLine = line;
  added.linkFirstColumn = static_cast<std::int16_t>(v.cursorColumn);
  v.markPending = 1;
  showMessage(p, selectPrompt);
  return selectLinkWord(p, text);
}

Step unmarkCommand(Program& p) {
  Document& d = p.document;
  if (d.linkCount == 0) return Step::waitForCommand;
  // A link still waiting for its destination is never found under the cursor.
  const std::int32_t found = linkUnderCursor(p);
  if (found == 0) {
    if (p.mousePresent) p.mouse.call(4);
    return Step::waitForCommand;
  }
  if (p.view.markPending) {
    // The last finished record fills the gap and the pending one stays last, so that the
    // second <M> still finishes the link being made.
    link(d, found) = link(d, d.linkCount - 1);
    // Of five records, let the fifth be pending and the second be found: record 4 goes to 2, then
    // 5 to 4, and slot 5 is cleared. The other order would overwrite record 4 before it was moved.
    link(d, d.linkCount - 1) = link(d, d.linkCount);
  } else {
    link(d, found) = link(d, d.linkCount);
  }
  link(d, d.linkCount) = Link{};
  --d.linkCount;
  d.documentChanged = -1;
  return Step::drawPageAtColumnOne;
}

}  // namespace qv
