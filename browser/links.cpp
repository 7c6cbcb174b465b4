#include "browser/links.h"

#include "browser/marking.h"

#include <algorithm>

#include "document/control_file.h"
#include "document/text_import.h"
#include "pictures/picture_display.h"
#include "platform/text/ascii_case.h"
#include "platform/video_adapter.h"
#include "shell/message_line.h"
#include "shell/program.h"
#include "shell/trapped_files.h"

namespace qv {

namespace {

// A destination outside the document (a control file written elsewhere) takes the reader to
// the nearest line inside it; the reading position is never negative.
std::int32_t nearestReadingPosition(const Document& d, std::int32_t top) {
  return std::clamp(top, 0, std::max(0, d.lineCount - 1));
}

bool startedByJumpKey(const Program& p) {
  if (!p.commandKey) return false;
  const Key key = *p.commandKey;
  return upperKey(key) == charKey('J') || key == extendedKey(altScanCode('J')) ||
         key == charKey('J' & 0x1F);
}

// A full history gives way at its oldest end.
void pushHistory(Document& d, std::int32_t top, const std::string& file,
                 std::int32_t fromLink = 0) {
  if (d.historyDepth >= Document::maxHistory) {
    std::move(d.history.begin() + 1, d.history.end(), d.history.begin());
    d.historyDepth = Document::maxHistory - 1;
  }
  d.historyDepth += 1;
  historyEntry(d, d.historyDepth) = HistoryEntry{top, file, fromLink};
}

Step showPictureOf(Program& p, const std::string& word) {
  showPicture(p, word);
  waitForKeyOrClick(p);
  p.video.setMode(3);
  return Step::drawPageAtColumnOne;
}

Step runProgramLink(Program& p, const std::string& word) {
  p.screen.clearTextArea();
  const ProgramRun outcome = retriedInTrap(
      p, [&] { return p.interpreter.run(word); },
      [&](const DeviceError& error) { handleDeviceError(p, error); });
  // The program's first word names nothing the interpreter can run: a fault of the document,
  // not of the machine, so it is told as a missing file is.
  if (outcome != ProgramRun::finished) {
    const std::string name = word.substr(0, word.find(' '));
    soundBell(p);
    waitForSpaceBar(p, "Program " + name +
                           (outcome == ProgramRun::notFound ? " not found. " : " cannot be run. "));
  }
  return Step::drawPageAtColumnOne;
}

}  // namespace

std::int32_t linkUnderCursor(const Program& p) {
  const Document& d = p.document;
  const std::int32_t line = lineOnRow(d, p.view.cursorRow);
  // A link that waits for its destination is the last record and is never followed.
  const std::int32_t finished = d.linkCount - (p.view.markPending ? 1 : 0);
  for (std::int32_t k = 1; k <= finished; ++k) {
    const Link& l = link(d, k);
    if (l.linkLine == line && l.linkFirstColumn <= p.view.cursorColumn &&
        p.view.cursorColumn <= l.linkLastColumn)
      return k;
  }
  return 0;
}

std::string linkWord(const Document& d, std::int32_t k) {
  const Link& l = link(d, k);
  return linkWordOf(lineText(d, l.linkLine), l);
}

std::string linkWordOf(std::string_view text, const Link& l) {
  const auto first = static_cast<std::size_t>(std::max<int>(l.linkFirstColumn, 1) - 1);
  if (first >= text.size() || l.linkLastColumn < l.linkFirstColumn) return {};
  std::string word =
      upperCase(text.substr(first, static_cast<std::size_t>(l.linkLastColumn) - first));
  word.erase(word.find_last_not_of(' ') + 1);
  word.erase(0, word.find_first_not_of(' '));
  return word;
}

LinkKind linkKind(const std::string& word, bool fileLink) {
  const auto holds = [&](const char* extension) {
    return word.find(extension) != std::string::npos;
  };
  if (word.ends_with(".PCX")) return LinkKind::picture;
  if (fileLink && (holds(".COM") || holds(".EXE") || holds(".BAT"))) return LinkKind::program;
  if (fileLink && holds(".QVF")) return LinkKind::document;
  return LinkKind::line;
}

Step jumpCommand(Program& p) {
  Document& d = p.document;
  if (d.linkCount == 0) return Step::waitForCommand;
  const std::int32_t k = linkUnderCursor(p);
  if (k == 0) {
    if (!startedByJumpKey(p)) return Step::waitForCommand;
    waitForSpaceBar(p, "The cursor is not on a link word. ");
    showMessage(p, p.view.legendText);
    p.screen.locate(p.view.cursorRow, p.view.cursorColumn);
    p.screen.showCursor(true);
    return Step::waitForCommand;
  }
  const std::string word = linkWord(d, k);
  const LinkKind kind = linkKind(word, isFileLink(d, k));
  if (kind == LinkKind::picture) return showPictureOf(p, word);
  if (kind == LinkKind::program) return runProgramLink(p, word);
  if (kind == LinkKind::document) {
    cancelPendingMark(p);
    keepDocumentOnScreen(p);
    pushHistory(d, d.topOffset, d.controlFileName, d.controlFileFromLink);
    // A word that holds ".QVF" but does not end in it names no control file: the menu
    // follows, and the names stay those of this document, which its guard question may save.
    if (!word.ends_with(".QVF")) return Step::showFileTypeMenu;
    d.controlFileName = word;
    d.controlFileFromLink = -1;
    return Step::openDocumentByName;
  }
  pushHistory(d, d.topOffset, {});
  d.topOffset = nearestReadingPosition(d, link(d, k).linkTarget);
  return Step::drawPageAtColumnOne;
}

Step backCommand(Program& p) {
  Document& d = p.document;
  if (d.historyDepth == 0) return Step::waitForCommand;
  const HistoryEntry entry = historyEntry(d, d.historyDepth);
  historyEntry(d, d.historyDepth) = HistoryEntry{};
  d.historyDepth -= 1;
  if (entry.historyFile.empty()) {
    d.topOffset = nearestReadingPosition(d, entry.historyTop);
    return Step::drawPageAtColumnOne;
  }
  cancelPendingMark(p);
  keepDocumentOnScreen(p);
  d.controlFileName = entry.historyFile;
  d.controlFileFromLink = entry.historyFileFromLink;
  readControlFileData(p, FileContext::none);
  loadTextFileData(p);
  d.topOffset = nearestReadingPosition(d, entry.historyTop);
  return Step::drawPage;
}

}  // namespace qv
