#include "document/document.h"

#include <algorithm>

#include "document/line_cutter.h"
#include "shell/program.h"

namespace qv {

void createEmptyDocument(Document& d) {
  d.windowLines.assign(Document::windowCapacity, std::string());
  d.links.assign(Document::maxLinks, Link{});
  d.history = {};  // its entries are made as they are used
  d.linkCount = 0;
  d.historyDepth = 0;
}

void clearLinks(Document& d) {
  d.links.assign(Document::maxLinks, Link{});
  d.linkCount = 0;
}

std::int32_t lineOnRow(const Document& d, std::int32_t row) {
  return d.topOffset + row;
}

std::int32_t slotOf(const Document& d, std::int32_t line) {
  return line - d.windowFirst + 1;
}

const std::string& lineText(const Document& d, std::int32_t line) {
  static const std::string none;
  const std::int32_t slot = slotOf(d, line);
  if (line < d.windowFirst || line > d.windowLast || slot < 1 ||
      slot > static_cast<std::int32_t>(d.windowLines.size()))
    return none;
  return d.windowLines[static_cast<std::size_t>(slot - 1)];
}

void cancelPendingMark(Program& p) {
  if (p.view.markPending == 0) return;
  p.view.markPending = 0;
  if (p.document.linkCount > 0) {  // a table emptied meanwhile has nothing left to drop
    link(p.document, p.document.linkCount) = Link{};
    --p.document.linkCount;
  }
  p.view.legendText = p.view.commandBarText;
}

namespace {

bool isEmptyLink(const Link& l) {
  return l.linkLine == 0 && l.linkFirstColumn == 0 && l.linkLastColumn == 0 && l.linkTarget == 0;
}

// The table without its empty end.
template <typename Entry, typename IsEmpty>
std::vector<Entry> usedPartOf(const std::vector<Entry>& table, IsEmpty isEmpty) {
  auto end = table.end();
  while (end != table.begin() && isEmpty(*(end - 1)))
    --end;
  return std::vector<Entry>(table.begin(), end);
}

// The copy that a failed open puts back. The back history is the program's and is not put
// back, so it is not copied; the link table and the window are copied without their empty
// ends, which putBackDocumentOnScreen gives them again. So keeping a document costs what it
// holds, and keeping the empty one at start-up costs nearly nothing.
Document keptCopyOf(Document& d, bool withLines) {
  struct SetAside {  // the big tables out of the document while the rest is copied
    Document& d;
    std::vector<HistoryEntry> history = std::move(d.history);
    std::vector<Link> links = std::move(d.links);
    std::vector<std::string> windowLines = std::move(d.windowLines);
    std::vector<std::int32_t> lineOffsets = std::move(d.lineOffsets);
    std::vector<std::int64_t> lineCheckpoints = std::move(d.lineCheckpoints);
    ~SetAside() {
      d.history = std::move(history);
      d.links = std::move(links);
      d.windowLines = std::move(windowLines);
      d.lineOffsets = std::move(lineOffsets);
      d.lineCheckpoints = std::move(lineCheckpoints);
    }
  };
  const SetAside aside{d};
  Document kept = d;
  kept.links = usedPartOf(aside.links, isEmptyLink);
  if (withLines) {
    kept.windowLines =
        usedPartOf(aside.windowLines, [](const std::string& s) { return s.empty(); });
    kept.lineOffsets = aside.lineOffsets;
    kept.lineCheckpoints = aside.lineCheckpoints;
  } else {
    kept.windowFirst = 1;
    kept.windowLast = 0;
    kept.lineOffsetCount = 0;
  }
  return kept;
}

}  // namespace

void keepDocumentOnScreen(Program& p) {
  if (!p.documentOnScreen) p.documentOnScreen = keptCopyOf(p.document, true);
}

void keepDocumentWithoutLines(Program& p) {
  p.documentOnScreen = keptCopyOf(p.document, false);
}

void forgetDocumentOnScreen(Program& p) {
  p.documentOnScreen.reset();
}

void putBackDocumentOnScreen(Program& p) {
  if (!p.documentOnScreen) return;
  Document& kept = *p.documentOnScreen;
  kept.links.resize(Document::maxLinks);
  kept.windowLines.resize(Document::windowCapacity);
  kept.history = std::move(p.document.history);
  kept.historyDepth = p.document.historyDepth;
  p.document = std::move(kept);
  p.documentOnScreen.reset();
}

bool isFileLink(const Document& d, std::int32_t k) {
  const Link& l = link(d, k);
  return l.linkTarget == l.linkLine - 1;
}

void prepareWindow(Program& p) {
  const Document& d = p.document;
  if (d.lineCount <= Document::windowCapacity) return;
  const bool before = d.windowFirst - 1 > d.topOffset;
  const bool after =
      d.topOffset + p.view.redrawLastRow > d.windowLast && d.windowLast != d.lineCount;
  if (before || after) reloadWindow(p);
}

LineStart knownLineStart(const Document& d, std::int32_t line) {
  if (d.lineOffsetCount <= 0) return {1, 0};
  if (line <= d.lineOffsetCount)
    return {line, d.lineOffsets[static_cast<std::size_t>(std::max(line, 1) - 1)] - 1};
  const std::int64_t beyond =
      (static_cast<std::int64_t>(line) - Document::maxLineOffsets) / Document::checkpointSpacing;
  const auto k =
      std::min<std::int64_t>(beyond, static_cast<std::int64_t>(d.lineCheckpoints.size()));
  if (k > 0 && d.lineOffsetCount == Document::maxLineOffsets)
    return {static_cast<std::int32_t>(Document::maxLineOffsets + k * Document::checkpointSpacing),
            d.lineCheckpoints[static_cast<std::size_t>(k - 1)]};
  return {d.lineOffsetCount, d.lineOffsets[static_cast<std::size_t>(d.lineOffsetCount - 1)] - 1};
}

void reloadWindow(Program& p) {
  Document& d = p.document;
  const std::int32_t half = Document::windowCapacity / 2;
  d.windowFirst = std::max(1, d.topOffset - half + 1);
  d.windowLast = d.windowFirst + Document::windowCapacity - 1;
  if (d.windowLast > d.lineCount) {
    d.windowLast = d.lineCount;
    if (d.windowLast - Document::windowCapacity + 1 > 1)
      d.windowFirst = d.windowLast - Document::windowCapacity + 1;
  }
  p.files.closeAll();
  const Handle file = p.files.openBinary(d.textFileName);
  // From the nearest known line start, forward to the window's first line: the lines before it
  // are only counted, as the loader counts them, but for the checkpoints passed on the way,
  // which are kept. The k-th line cut is line from.line + k - 1.
  const LineStart from = knownLineStart(d, d.windowFirst);
  p.files.seek(file, from.position);
  for (auto& slot : d.windowLines)
    slot.clear();
  struct ToTheWindow {
    const Document& d;
    std::int64_t before;     // the lines before the first one cut
    std::int64_t windowCut;  // the window's first line, as the cut counts
    std::int64_t nextWanted(std::int64_t cut) const {
      const std::int64_t checkpoint = nextCheckpointLine(d) - before;
      return checkpoint > cut && checkpoint < windowCut ? checkpoint : std::max(cut + 1, windowCut);
    }
    void counted(std::int64_t) {}
  } toTheWindow{d, from.line - 1, d.windowFirst - from.line + 1};
  // A text file that became shorter since it was loaded leaves the rest of the slots empty.
  // Reads of the loader's size: the file service passes them straight to the cutter's buffer,
  // past its own, and that buffer takes the memory that the load's has given back.
  LineCutter cutter(p.files, file, from.position);
  cutter.run(
      [&](const CutLine& cut) {
        const std::int64_t n = toTheWindow.before + cutter.linesCut;
        noteLineStart(d, n, cut.start);
        if (n < d.windowFirst) return true;
        d.windowLines[static_cast<std::size_t>(n - d.windowFirst)].assign(cut.text);
        return n < d.windowLast;
      },
      &toTheWindow);
  p.files.close(file);
}

}  // namespace qv
