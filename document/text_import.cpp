#include "document/text_import.h"
#include "document/file_names.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/line_cutter.h"
#include "document/text_repair.h"
#include "platform/text/line_rules.h"
#include "platform/text/sequential_lines.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

constexpr std::int64_t maxCount = std::numeric_limits<std::int32_t>::max();
// What the examination reads at a time once it only checks the encoding.
constexpr std::size_t examinationReadSize = 128 * 1024;

// Fills the window slots and the line-position table as lines are cut.
struct LineStore {
  Document& d;
  std::int32_t slotLimit;
  std::int32_t offsetLimit;
  std::int64_t checkpointLimit;  // no checkpoints for lines that the document does not have
  std::int64_t lines = 0;
  std::int64_t previousLength = 0;
  std::int64_t checkpointLine = nextCheckpointLine(d);

  // Most lines of a long file are only counted, and every 4096th noted as a checkpoint.
  void add(const CutLine& line) {
    if (++lines == checkpointLine && lines <= checkpointLimit) noteCheckpoint(line);
    if (lines > std::max(slotLimit, offsetLimit)) return;
    keep(line);
  }

  // The loader's cutter may only count the lines that need neither a slot, nor a position,
  // nor a checkpoint.
  // The line after the longest count a document can have is seen too.
  std::int64_t nextWanted(std::int64_t cut) const {
    if (cut < std::max(slotLimit, offsetLimit) || cut >= maxCount) return cut + 1;
    if (checkpointLine > cut && checkpointLine <= checkpointLimit) return checkpointLine;
    return maxCount + 1;
  }
  void counted(std::int64_t count) { lines += count; }

  [[gnu::noinline]] void noteCheckpoint(const CutLine& line) {
    noteLineStart(d, lines, line.start);
    checkpointLine = nextCheckpointLine(d);
  }

  [[gnu::noinline]] void keep(const CutLine& line) {
    if (lines <= slotLimit) d.windowLines[static_cast<std::size_t>(lines - 1)].assign(line.text);
    if (lines == 1 && offsetLimit >= 1) {
      d.lineOffsets.push_back(1);
    } else if (lines <= offsetLimit) {
      d.lineOffsets.push_back(d.lineOffsets.back() + static_cast<std::int32_t>(previousLength) + 2);
    }
    previousLength = line.length;
  }

  // A text file shorter than lineCount says: the lines it lacks have empty slots (cleared
  // before the load) and positions at the end of the file, so a reload reads nothing there.
  void finish(std::int64_t fileLength) {
    const auto endOfFile =
        static_cast<std::int32_t>(std::min<std::int64_t>(fileLength + 1, maxCount));
    while (static_cast<std::int32_t>(d.lineOffsets.size()) < offsetLimit)
      d.lineOffsets.push_back(endOfFile);
  }
};

void startEmptyWindow(Document& d) {
  for (auto& slot : d.windowLines)
    slot.clear();
  d.lineOffsets.clear();
  d.lineCheckpoints.clear();
}

// Steps 1 to 5 of the load: the window bounds, the open and the message. Returns the file.
Handle beginLoad(Program& p) {
  Document& d = p.document;
  d.windowLast = std::min(d.lineCount, Document::windowCapacity);
  d.windowFirst = 1;
  p.fileContext = FileContext::textOfControlFile;
  const Handle file = p.files.openBinary(d.textFileName);
  p.fileContext = FileContext::none;
  p.screen.clearTextArea();
  p.screen.locate(10, 1);
  showBeforeWork(p, "Loading data. Please wait.");
  d.lineOffsetCount = std::min(d.lineCount, Document::maxLineOffsets);
  return file;
}

void finishLoad(Program& p) {
  forgetDocumentOnScreen(p);  // the lines are read: the document is open
  p.files.closeAll();
  p.document.documentChanged = 0;
}

[[noreturn]] void endWithRefusal(Program& p) {
  p.screen.newLine();
  printCentred(p, "This file will not work with Quorvane.");
  printCentred(p, "Program ending to allow you to modify the file.");
  p.files.closeAll();
  throw EndProgram{};
}

// The part of a refused line around its first TAB, as much of it as one row shows; an end
// that is cut off is marked "...". A line too long to keep whole has only its start kept,
// which is shown when the TAB lies beyond it.
std::string aroundFirstTab(std::string_view line) {
  constexpr std::size_t width = TextScreen::columns;
  if (line.size() <= width) return std::string(line);
  const std::size_t tab = line.find('\t');
  std::size_t first = tab != std::string_view::npos && tab > width / 2 ? tab - width / 2 : 0;
  first = std::min(first, line.size() - width);
  std::string row(line.substr(first, width));
  if (first > 0) row.replace(0, 3, "...");
  if (first + width < line.size()) row.replace(width - 3, 3, "...");
  return row;
}

// The loader's checks of a line it has cut: a line that is too long or holds a TAB ends the
// program, the TAB message last, so that it is the one left on the screen.
void checkLoadedLine(Program& p, const CutLine& line) {
  bool refused = false;
  if (line.length > static_cast<std::int64_t>(longestLine)) {
    p.screen.clearTextArea();
    p.screen.locate(10, 1);
    printCentred(p, "The file " + p.document.textFileName + " contains lines that are too long.");
    refused = true;
  }
  if (line.hasTab) {
    p.screen.clearTextArea();
    p.screen.locate(10, 1);
    printCentred(p, "The line");
    p.screen.locate(p.screen.row(), 1);
    p.screen.print(aroundFirstTab(line.text));
    p.screen.newLine();
    printCentred(p, "contains tab characters.");
    refused = true;
  }
  if (refused) endWithRefusal(p);
}

// A new text file with more lines than a document can count.
[[noreturn]] void refuseNewTextFile(Program& p) {
  p.files.closeAll();
  p.screen.clearTextArea();
  p.screen.locate(10, 1);
  printCentred(p, "The file " + p.document.textFileName + " has too many lines.");
  endWithRefusal(p);
}

// What the examination found out about a new text file.
struct Examination {
  bool followsRules = true;  // every line, cut at CR LF and nothing else
  TextEncoding encoding = TextEncoding::ascii;
};

// Reads the rest of a file while it can still change the encoding found.
void finishEncodingCheck(Program& p, Handle file, EncodingCheck& encoding) {
  std::vector<std::uint8_t> block(examinationReadSize);
  while (!encoding.decided()) {
    const std::size_t got = p.files.read(file, block);
    if (got == 0) return;
    encoding.feed(std::string_view(reinterpret_cast<const char*>(block.data()), got));
  }
}

// The examination in one pass over the file, which loads it at the same time: lines cut at
// CR LF alone, as the loader cuts them, so a CR or an LF alone, a NUL or a 1Ah breaks the
// rules like any control character, and so does a line longer than longestLine as soon as
// it is (a line too long is never held whole). The UTF-8 check sees every byte but the runs of
// counted lines that hold nothing above 7Fh, which cannot change what it finds.
// Once a line breaks the rules, the rest is read only while it can change the encoding.
Examination examineInOnePass(Program& p, Handle file) {
  Document& d = p.document;
  LineCutter cutter(p.files, file, 0);
  cutter.countControls = true;
  cutter.stopAtLongLines = true;
  EncodingCheck encoding;
  cutter.onText = [&](std::string_view bytes) { encoding.feed(bytes); };
  LineStore store{d, Document::windowCapacity, Document::maxLineOffsets, maxCount};
  Examination found;
  bool endMark = false;
  cutter.run(
      [&](const CutLine& line) {
        // A 1Ah alone after the last CR LF is the end mark of a DOS text, not a line.
        if (line.text == std::string_view(&endOfText, 1) && cutter.crlfLines < cutter.linesCut) {
          endMark = true;
          return false;
        }
        if (store.lines == maxCount) refuseNewTextFile(p);
        if (line.length > static_cast<std::int64_t>(longestLine) || breaksLineRules(line.text)) {
          found.followsRules = false;
          return false;
        }
        store.add(line);
        return true;
      },
      &store);
  // The lines only counted follow the rules; the bytes counted say the same of all of them.
  const std::int64_t controls = 2 * cutter.crlfLines + (endMark ? 1 : 0);
  if (cutter.stoppedAtLongLine || cutter.controlBytes != controls) found.followsRules = false;
  if (!found.followsRules) finishEncodingCheck(p, file, encoding);
  found.encoding = encoding.result();
  d.lineCount = static_cast<std::int32_t>(store.lines);
  return found;
}

}  // namespace

Step examineTextFile(Program& p) {
  Document& d = p.document;
  keepDocumentOnScreen(p);
  d.textFileName = p.chosenFileName;
  d.controlFileName = controlFileNameForText(p.chosenFileName);
  d.controlFileFromLink = 0;
  p.etfFileName = encodedFileNameForText(p.chosenFileName);
  clearLinks(d);
  const bool converted = std::exchange(p.convertedFromUtf8, false);

  p.fileContext = FileContext::newTextFile;
  const Handle file = p.files.openInput(d.textFileName);
  p.fileContext = FileContext::none;
  p.screen.clearTextArea();
  for (int i = 0; i < 6; ++i)
    p.screen.newLine();
  showBeforeWork(p, "Examining file. Please wait.");

  startEmptyWindow(d);
  const Examination found = examineInOnePass(p, file);
  p.files.close(file);
  // A file converted just now is code page 437, whatever its bytes look like.
  const bool utf8 = found.encoding == TextEncoding::utf8 && !converted;
  if (!found.followsRules || utf8) {
    // The repair rewrites the file (now named in capitals) or ends the program; the new file
    // is examined again from its first line. N to the conversion alone opens the file as it
    // is, loaded already.
    const bool rewritten = repairTextFile(p, found.encoding, found.followsRules);
    if (rewritten) {
      p.chosenFileName = d.textFileName;
      return Step::examineTextFile;
    }
  }
  d.windowFirst = 1;
  d.windowLast = d.lineCount;
  beginLoad(p);
  finishLoad(p);
  return Step::drawPageFromTop;
}

void loadTextFileData(Program& p) {
  Document& d = p.document;
  startEmptyWindow(d);
  const Handle file = beginLoad(p);
  d.lineOffsets.reserve(static_cast<std::size_t>(std::max(d.lineOffsetCount, 0)));
  d.lineCheckpoints.reserve(static_cast<std::size_t>(
      std::max(0, d.lineCount - Document::maxLineOffsets) / Document::checkpointSpacing));
  LineStore store{d, d.windowLast, d.lineOffsetCount, d.lineCount};
  LineCutter cutter(p.files, file, 0);
  cutter.run(
      [&](const CutLine& line) {
        if (loaderRefuses(line)) checkLoadedLine(p, line);
        store.add(line);
        return true;
      },
      &store);
  store.finish(cutter.bytesRead);
  finishLoad(p);
}

std::int64_t cutTextLines(Files& files, Handle file,
                          const std::function<void(const CutLine&)>& onLine) {
  LineCutter cutter(files, file, files.position(file));
  cutter.run([&](const CutLine& line) {
    onLine(line);
    return true;
  });
  return cutter.bytesRead;
}

std::int64_t countTextLines(Files& files, Handle file,
                            const std::function<std::int64_t(std::int64_t)>& nextWanted,
                            const std::function<void(std::int64_t, const CutLine&)>& onLine) {
  struct Wanted {
    const std::function<std::int64_t(std::int64_t)>& next;
    std::int64_t nextWanted(std::int64_t cut) const { return next(cut); }
    void counted(std::int64_t) {}
  } wanted{nextWanted};
  LineCutter cutter(files, file, files.position(file));
  cutter.run(
      [&](const CutLine& line) {
        onLine(cutter.linesCut, line);
        return true;
      },
      &wanted);
  return cutter.linesCut;
}

bool loaderRefuses(const CutLine& line) {
  return line.length > static_cast<std::int64_t>(longestLine) || line.hasTab;
}

Step loadTextFile(Program& p) {
  loadTextFileData(p);
  return Step::drawPageFromTop;
}

}  // namespace qv
