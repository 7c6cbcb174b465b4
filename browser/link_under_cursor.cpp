/*
 * Turns the cursor's row into a document line and scans the link records upward from 1, stopping
 * at the first hit.
 */
#include "browser/link_under_cursor.h"

#include "shell/program.h"

namespace qv {

std::int32_t linkUnderCursor(const Program& p) {
  const Document& d = p.document;
  const std::int32_t line = lineOnRow(d, p.view.cursorRow);
  const std::int32_t column = p.view.cursorColumn;
  // Five records with one pending leave 4 to search.
  const std::int32_t finished = p.view.markPending ? d.linkCount - 1 : d.linkCount;
  for (std::int32_t k = 1; k <= finished; ++k) {
    const Link& l = link(d, k);
    if (l.linkLine == line && l.linkFirstColumn <= column && column <= l.linkLastColumn) return k;
  }
  return 0;
}

}  // namespace qv
