/*
 * Draws the text page as a chain of steps, each returning the Step that comes next. redrawFirstRow
 * and redrawLastRow carry the work: drawPage sets them to 1 and 24, drawRows draws that range, and
 * finishDrawing tells from it whether a whole page was drawn.
 */
#include "browser/page.h"

#include <algorithm>

#include "platform/text/line_rules.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

Step drawPageFromTop(Program& p) {
  p.document.topOffset = 0;
  return Step::drawPageAtColumnOne;
}

Step drawPageAtColumnOne(Program& p) {
  p.view.cursorColumn = 1;
  return Step::drawPage;
}

Step drawPage(Program& p) {
  if (p.mousePresent) p.mouse.call(5);
  selectNormalColors(p);
  p.screen.clearTextArea();
  p.view.cursorRow = 1;
  p.view.redrawFirstRow = 1;
  p.view.redrawLastRow = 24;
  return Step::drawRows;
}

Step drawRows(Program& p) {
  prepareWindow(p);
  Document& d = p.document;
  const std::int32_t lastRow = p.view.redrawLastRow;
  for (std::int32_t row = p.view.redrawFirstRow; row <= lastRow; ++row) {
    const std::int32_t line = lineOnRow(d, row);
    if (line > d.lineCount) break;
    p.screen.locate(row, 1);
    p.screen.showCursor(true);
    std::string copy = lineText(d, line);
    std::transform(copy.begin(), copy.end(), copy.begin(),
                   [](char c) { return shownCharacter(c); });
    p.screen.print(copy);  // the screen cuts a line that became too long at column 80
    const std::string& text = lineText(d, line);
    const std::int32_t links = d.linkCount;
    for (std::int32_t k = 1; k <= links; ++k) {
      const Link& l = link(d, k);
      if (l.linkLine != line) continue;
      selectLinkColors(p);
      // Link columns 5 to 90 on a line of 12 characters colour 5 to 12: the end is cut to the
      // screen here, and the text's length stops the loop.
      const int last = std::min<int>(l.linkLastColumn, TextScreen::columns);
      for (int c = std::max<int>(l.linkFirstColumn, 1); c <= last; ++c) {
        if (c > static_cast<int>(text.size())) break;
        p.screen.locate(row, c);
        p.screen.print(std::string(1, shownCharacter(text[static_cast<std::size_t>(c - 1)])));
      }
      selectNormalColors(p);
    }
  }
  return Step::finishDrawing;
}

Step finishDrawing(Program& p) {
  if (p.view.redrawFirstRow == 1 && p.view.redrawLastRow == 24) {
    // A notice takes the legend's place for one whole page, then is cleared.
    showMessage(p, p.view.noticeText.empty() ? p.view.legendText : p.view.noticeText);
    p.view.noticeText.clear();
  } else {
    // After a partial redraw no message is shown, and the range goes back to the whole page.
    p.view.redrawFirstRow = 1;
    p.view.redrawLastRow = 24;
  }
  return Step::placeCursor;
}

}  // namespace qv
