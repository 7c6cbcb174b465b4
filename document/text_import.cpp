#include "document/text_import.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/text_repair.h"
#include "platform/byte_scan.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

constexpr std::size_t longestLine = 79;
// The loader's blocks are 4096 bytes; it reads 256 of them at a time. Lines are cut only at
// CR LF and carried over from one read to the next, so the lines are the same.
constexpr std::size_t readSize = 256 * 4096;
// The screen shows at most 80 characters of a line from column 1.
constexpr std::size_t shownLength = 80;
constexpr std::int64_t maxCount = std::numeric_limits<std::int32_t>::max();

// Bytes below 32 other than the form feed: the CR and LF of each line end, and whatever
// breaks the rules of a new text file. Counted in fixed groups so that the compiler can
// vectorise the loop.
std::int64_t countControlBytes(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t group = 64;
  std::int64_t count = 0;
  std::size_t i = 0;
  for (; i + group <= size; i += group) {
    std::uint8_t inGroup = 0;
    for (std::size_t j = 0; j < group; ++j)
      inGroup = static_cast<std::uint8_t>(inGroup + ((data[i + j] < 32) & (data[i + j] != 12)));
    count += inGroup;
  }
  for (; i < size; ++i)
    count += (data[i] < 32) & (data[i] != 12);
  return count;
}

bool breaksNewFileRules(std::string_view line) {
  return line.size() > longestLine || std::any_of(line.begin(), line.end(), [](char c) {
           const auto code = static_cast<unsigned char>(c);
           return code < 32 && code != 12;
         });
}

// Calls visit(position) for each CR in data[0, end), in order, until it returns false; with
// `countControls`, adds the bytes below 32 other than the form feed in data[0, end) to
// `*controls` (CR and LF included). Lines are short, so a call of memchr for each would cost
// more than the search itself: with SSE2 the CRs of 64 bytes at a time are found as a bit
// mask. Reads up to 63 bytes past `end`.
template <bool countControls, typename Visit>
void forEachCr(const std::uint8_t* data, std::size_t end, std::int64_t* controls, Visit visit) {
#if defined(__SSE2__)
  const __m128i formFeed = _mm_set1_epi8('\f');
  const __m128i below32 = _mm_set1_epi8(31);
  const __m128i zero = _mm_setzero_si128();
  __m128i counters = zero;  // -1 for each control byte, per byte lane
  int groups = 0;
  const auto flush = [&] {
    *controls += sumOfLanes(counters);
    counters = zero;
    groups = 0;
  };
  const auto bits = [&](const std::uint8_t* at, std::size_t valid) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    if constexpr (countControls) {
      __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, formFeed),
                                         _mm_cmpeq_epi8(_mm_min_epu8(bytes, below32), bytes));
      if (valid < 16) {
        alignas(16) std::uint8_t keep[16] = {};
        std::memset(keep, 0xFF, valid);
        control = _mm_and_si128(control, _mm_load_si128(reinterpret_cast<const __m128i*>(keep)));
      }
      counters = _mm_sub_epi8(counters, control);
    }
    return static_cast<std::uint64_t>(equalMask(bytes, '\r'));
  };
  bool going = true;
  for (std::size_t base = 0; base < end; base += 64) {
    const std::uint8_t* at = data + base;
    const std::size_t valid = end - base;
    std::uint64_t mask = 0;
    if (valid >= 64) {
      mask = bits(at, 16) | bits(at + 16, 16) << 16 | bits(at + 32, 16) << 32 |
             bits(at + 48, 16) << 48;
    } else {
      for (std::size_t part = 0; part < 4 && 16 * part < valid; ++part)
        mask |= bits(at + 16 * part, valid - 16 * part) << (16 * part);
      mask &= (std::uint64_t{1} << valid) - 1;
    }
    if (countControls && ++groups == 63) flush();
    while (going && mask != 0) {
      const std::size_t position = base + static_cast<std::size_t>(__builtin_ctzll(mask));
      mask &= mask - 1;
      going = visit(position);
    }
    if (!going) break;  // at the last CR of the buffer, or the caller stops
  }
  if (countControls) flush();
#else
  if (countControls) *controls += countControlBytes(data, end);
  for (std::size_t from = 0; from < end;) {
    const std::size_t position = findByte(data, from, end, '\r');
    if (position == end) return;
    if (!visit(position)) return;
    from = position + 1;
  }
#endif
}

// Cuts the bytes of a file at each CR LF pair and at nothing else; bytes after the last
// CR LF make a last line. `onLine` returns false to stop.
template <typename FileServices>
class LineCutter {
 public:
  LineCutter(FileServices& files, Handle file)
      : files_(files), file_(file), buffer_(readSize + shownLength + 1 + 64) {}

  /// Counts the bytes below 32 other than 12 in every line and line end cut.
  bool countControls = false;
  std::int64_t controlBytes = 0;
  /// Lines that ended with CR LF.
  std::int64_t crlfLines = 0;
  std::int64_t bytesRead = 0;

  template <typename OnLine>
  void run(OnLine onLine) {
    std::uint8_t* const buffer = buffer_.data();
    std::size_t held = 0;  // the unfinished line carried over to the front
    for (;;) {
      const std::size_t got = readInto(held);
      const std::size_t end = held + got;
      const bool last = got < readSize;
      std::size_t start = 0;  // where the next line starts
      std::size_t tabAt = 0;  // the next TAB at or after `start`, or `end`
      bool tabKnown = false;
      bool stopped = false;
      const auto visit = [&](std::size_t cr) {
        if (cr + 1 >= end) return false;          // its LF, if any, comes with the next read
        if (buffer[cr + 1] != '\n') return true;  // a CR alone is a character of the line
        if (!tabKnown || tabAt < start) {
          tabAt = findByte(buffer, start, end, '\t');
          tabKnown = true;
        }
        ++crlfLines;
        const CutLine line{text(buffer + start, cr - start), static_cast<std::int64_t>(cr - start),
                           tabAt < cr};
        if (!onLine(line)) {
          stopped = true;
          return false;
        }
        start = cr + 2;
        return true;
      };
      if (countControls) {
        forEachCr<true>(buffer, end, &controlBytes, visit);
      } else {
        forEachCr<false>(buffer, end, &controlBytes, visit);
      }
      if (stopped) return;
      const std::size_t tail = end - start;
      if (last) {
        if (tail == 0) return;
        const bool hasTab = findByte(buffer, start, end, '\t') < end;
        onLine(CutLine{text(buffer + start, tail), static_cast<std::int64_t>(tail), hasTab});
        return;
      }
      const bool endsWithCr = buffer[end - 1] == '\r';
      if (tail - (endsWithCr ? 1 : 0) > longestLine) {
        finishLongLine(start, end, onLine);
        return;
      }
      if (countControls) controlBytes -= countControlBytes(buffer + start, tail);  // counted again
      std::memmove(buffer, buffer + start, tail);
      held = tail;
    }
  }

 private:
  static std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
  }

  std::size_t readInto(std::size_t offset) {
    const std::size_t got =
        files_.read(file_, std::span<std::uint8_t>(buffer_.data() + offset, readSize));
    bytesRead += static_cast<std::int64_t>(got);
    return got;
  }

  // The unfinished line in [start, end) is already too long, and a line that is too long
  // ends the load. Only its first bytes, whether it holds a TAB and its length are needed,
  // so the rest of it is scanned without being kept.
  template <typename OnLine>
  void finishLongLine(std::size_t start, std::size_t end, OnLine& onLine) {
    std::uint8_t* const buffer = buffer_.data();
    const std::string head(text(buffer + start, shownLength));
    bool hasTab = findByte(buffer, start, end, '\t') < end;
    bool pendingCr = buffer[end - 1] == '\r';
    auto length = static_cast<std::int64_t>(end - start) - (pendingCr ? 1 : 0);
    controlBytes = -1;  // no longer counted: the line breaks the rules anyway
    for (;;) {
      const std::size_t got = readInto(0);
      if (got == 0) break;
      if (pendingCr && buffer[0] == '\n') {
        ++crlfLines;
        onLine(CutLine{head, length, hasTab});
        return;
      }
      if (pendingCr) ++length;
      pendingCr = false;
      std::size_t searchFrom = 0;
      for (;;) {
        const std::size_t cr = findByte(buffer, searchFrom, got, '\r');
        if (cr >= got) break;
        if (cr + 1 == got) {
          pendingCr = true;
          break;
        }
        if (buffer[cr + 1] == '\n') {
          hasTab = hasTab || findByte(buffer, 0, cr, '\t') < cr;
          ++crlfLines;
          onLine(CutLine{head, length + static_cast<std::int64_t>(cr), hasTab});
          return;
        }
        searchFrom = cr + 1;
      }
      const std::size_t taken = got - (pendingCr ? 1 : 0);
      hasTab = hasTab || findByte(buffer, 0, taken, '\t') < taken;
      length += static_cast<std::int64_t>(taken);
      if (got < readSize) break;
    }
    onLine(CutLine{head, length + (pendingCr ? 1 : 0), hasTab});
  }

  FileServices& files_;
  Handle file_;
  std::vector<std::uint8_t> buffer_;
};

// Fills the window slots and the line-position table as lines are cut.
struct LineStore {
  Document& d;
  std::int32_t slotLimit;
  std::int32_t offsetLimit;
  std::int64_t lines = 0;
  std::int64_t previousLength = 0;

  // Most lines of a long file are only counted.
  void add(const CutLine& line) {
    if (++lines > std::max(slotLimit, offsetLimit)) return;
    keep(line);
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
  d.skipFromLine = 0;
}

// Steps 1 to 5 of the load: the window bounds, the open and the message. Returns the file.
Handle beginLoad(Program& p) {
  Document& d = p.document;
  d.windowLast = std::min(d.lineCount, Document::windowCapacity);
  d.windowFirst = 1;
  p.fileContext = 5;
  const Handle file = p.files.openBinary(d.textFileName);
  p.fileContext = 0;
  p.screen.clearTextArea();
  p.screen.locate(10, 1);
  printCentred(p, "Loading data. Please wait.");
  d.lineOffsetCount = std::min(d.lineCount, Document::maxLineOffsets);
  return file;
}

void finishLoad(Program& p) {
  forgetDocumentOnScreen(p);  // the lines are read: the document is open
  p.files.closeAll();
  p.document.documentChanged = 0;
  p.document.skipFromLine = 0;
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

// One pass that examines and loads a new text file at once. It gives the results of the
// two passes only when every line is clean (CR LF ends, nothing below 32 but form feeds, at
// most 79 characters), which is the common case; otherwise it returns false and the two
// passes run as they are.
bool examineAndLoadInOnePass(Program& p, Handle file) {
  Document& d = p.document;
  LineCutter cutter(p.files, file);
  cutter.countControls = true;
  LineStore store{d, Document::windowCapacity, Document::maxLineOffsets};
  bool clean = true;
  cutter.run([&](const CutLine& line) {
    if (line.length > static_cast<std::int64_t>(longestLine) || store.lines == maxCount) {
      clean = false;
      return false;
    }
    store.add(line);
    return true;
  });
  if (!clean || cutter.controlBytes != 2 * cutter.crlfLines) return false;
  d.lineCount = static_cast<std::int32_t>(store.lines);
  return true;
}

// False, with every file closed, at the first line that breaks the rules.
bool examineLineByLine(Program& p, Handle file) {
  Document& d = p.document;
  d.lineCount = 0;
  while (!p.files.atEnd(file)) {
    const std::string line = p.files.readLine(file);
    if (d.lineCount == maxCount) refuseNewTextFile(p);
    ++d.lineCount;
    if (breaksNewFileRules(line)) {
      p.files.closeAll();
      return false;
    }
  }
  p.files.close(file);
  return true;
}

}  // namespace

Step examineTextFile(Program& p) {
  Document& d = p.document;
  keepDocumentOnScreen(p);
  d.textFileName = p.chosenFileName;
  const std::string base = baseOfName(p.chosenFileName);
  d.controlFileName = base + ".QVF";
  d.controlFileFromLink = 0;
  p.etfFileName = base + ".ETF";
  clearLinks(d);

  p.fileContext = 3;
  const Handle file = p.files.openInput(d.textFileName);
  p.fileContext = 0;
  p.screen.clearTextArea();
  for (int i = 0; i < 6; ++i)
    p.screen.newLine();
  printCentred(p, "Examining file. Please wait.");

  startEmptyWindow(d);
  if (examineAndLoadInOnePass(p, file)) {
    p.files.close(file);
    d.windowFirst = 1;
    d.windowLast = d.lineCount;
    beginLoad(p);
    finishLoad(p);
    return Step::drawPageFromTop;
  }
  startEmptyWindow(d);
  p.files.seek(file, 0);
  if (!examineLineByLine(p, file)) {
    // The repair rewrites the file (now named in capitals) or ends the program; the new file
    // is examined again from its first line.
    repairTextFile(p);
    p.chosenFileName = d.textFileName;
    return Step::examineTextFile;
  }
  d.windowFirst = 1;
  d.windowLast = d.lineCount;
  return loadTextFile(p);
}

void loadTextFileData(Program& p) {
  Document& d = p.document;
  startEmptyWindow(d);
  const Handle file = beginLoad(p);
  d.lineOffsets.reserve(static_cast<std::size_t>(std::max(d.lineOffsetCount, 0)));
  LineStore store{d, d.windowLast, d.lineOffsetCount};
  LineCutter cutter(p.files, file);
  cutter.run([&](const CutLine& line) {
    if (loaderRefuses(line)) checkLoadedLine(p, line);
    store.add(line);
    return true;
  });
  store.finish(cutter.bytesRead);
  finishLoad(p);
}

std::int64_t cutTextLines(Files& files, Handle file,
                          const std::function<void(const CutLine&)>& onLine) {
  LineCutter cutter(files, file);
  cutter.run([&](const CutLine& line) {
    onLine(line);
    return true;
  });
  return cutter.bytesRead;
}

bool loaderRefuses(const CutLine& line) {
  return line.length > static_cast<std::int64_t>(longestLine) || line.hasTab;
}

Step loadTextFile(Program& p) {
  loadTextFileData(p);
  return Step::drawPageFromTop;
}

}  // namespace qv
