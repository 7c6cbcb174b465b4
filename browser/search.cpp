#include "browser/search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/text/ascii_case.h"
#include "platform/text/crlf.h"
#include "platform/text/rare_byte_scan.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

// Lines a reload at line n brings in before n, and the distance between two reloads of a
// search: a reload at n holds lines n - 2 to n + 747, so the next one happens at n + 748.
constexpr std::int32_t linesKeptBefore = 2;
constexpr std::int32_t reloadStep = Document::windowCapacity - linesKeptBefore;

constexpr std::size_t blockSize = searchBlockBytes;

struct Match {
  std::int32_t line = 0;  ///< 0: none
  std::int32_t column = 0;
};

// 1-based position of the text (in capitals) in the line, without regard to case; 0 if none.
std::int32_t findInLine(const std::string& line, const std::string& text) {
  const std::size_t at = upperCase(line).find(text);
  return at == std::string::npos ? 0 : static_cast<std::int32_t>(at) + 1;
}

// How often a byte turns up in ordinary text, roughly; the scan looks for the rarest byte of
// the search text first.
int commonness(std::uint8_t c) {
  static constexpr std::string_view byFrequency = "ETAOINSHRDLCUMWFGYPBVKJXQZ";
  if (c == ' ') return 1000;
  if (c >= 'A' && c <= 'Z') return 200 - static_cast<int>(byFrequency.find(static_cast<char>(c)));
  if (c >= '0' && c <= '9') return 100;
  if (c == '.' || c == ',' || c == '-') return 90;
  if (c < 128) return 50;
  return 10;
}

// The place in the text of its byte that ordinary text holds least often.
std::size_t rarestByte(const std::string& text) {
  std::size_t rare = 0;
  for (std::size_t i = 1; i < text.size(); ++i)
    if (commonness(static_cast<std::uint8_t>(text[i])) <
        commonness(static_cast<std::uint8_t>(text[rare])))
      rare = i;
  return rare;
}

// Walks the text file forward in large blocks, counting its lines as the loader cuts them (at
// CR LF pairs; a CR or LF alone, NUL and 1Ah are characters), so that it finds what a search
// through the window's reloads, one window after the other, would find.
class TextScanner {
 public:
  TextScanner(Program& p, std::string text)
      : p_(p),
        text_(std::move(text)),
        rare_(rarestByte(text_)),
        rareByte_(static_cast<std::uint8_t>(text_[rare_])) {}

  /// The first match on lines `firstLine` to lineCount; none (line 0) when there is none.
  Match scan(std::int32_t firstLine);

 private:
  // Moves the line state past the `pairs` line ends in [from, to) of the buffer.
  void count(std::size_t from, std::size_t to, std::int64_t pairs);
  bool matchesAt(std::size_t at) const {
    for (std::size_t j = 0; j < text_.size(); ++j)
      if (upperAscii(buffer_[at + j]) != static_cast<std::uint8_t>(text_[j])) return false;
    return true;
  }

  Program& p_;
  std::string text_;
  std::size_t rare_;
  text::RareByte rareByte_;

  std::unique_ptr<std::uint8_t[]> buffer_;
  std::int64_t bufferStart_ = 0;  // file position of buffer_[0]
  std::int32_t line_ = 0;         // the line that holds the first byte not yet counted
  std::int64_t lineStart_ = 0;    // file position of that line's first character
};

void TextScanner::count(std::size_t from, std::size_t to, std::int64_t pairs) {
  const std::uint8_t* b = buffer_.get();
  if (pairs == 0) return;
  // The checkpoints that the counted lines pass, for the reloads that follow.
  Document& d = p_.document;
  std::size_t at = from;
  std::int32_t line = line_;
  for (std::int64_t next = nextCheckpointLine(d);
       next > line_ && next <= line_ + pairs && next <= d.lineCount; next = nextCheckpointLine(d)) {
    for (; line < next; ++line)
      at = findCrLf(b, at, to) + 2;
    noteLineStart(d, next, bufferStart_ + static_cast<std::int64_t>(at));
  }
  line_ += static_cast<std::int32_t>(pairs);
  lineStart_ = bufferStart_ + static_cast<std::int64_t>(findLastCrLf(b, from, to)) + 2;
}

Match TextScanner::scan(std::int32_t firstLine) {
  Document& d = p_.document;
  // Start at the nearest line whose position is known.
  const LineStart from = knownLineStart(d, firstLine);
  line_ = from.line;
  const std::int64_t position = from.position;
  lineStart_ = position;
  bufferStart_ = position;

  const Handle file = p_.files.openBinary(d.textFileName);
  p_.files.seek(file, position);
  const std::size_t length = text_.size();
  // The bytes a match may have in the next block; at least one, so that the byte after the
  // last one scanned (the LF of a pair) is always in the buffer.
  const std::size_t keep = length;
  // Not zeroed: only bytes that were read are looked at.
  buffer_.reset(new std::uint8_t[blockSize + keep + 1]);
  std::uint8_t* b = buffer_.get();
  std::size_t carried = 0;
  for (;;) {
    const std::size_t got = p_.files.read(file, std::span<std::uint8_t>(b + carried, blockSize));
    const bool atEnd = got < blockSize;
    const std::size_t end = carried + got;
    b[end] = 0;
    const std::size_t regionEnd = atEnd ? end : end - std::min(end, keep);

    // Candidates: the rare byte of the text, in either case, at its place in a match. The
    // line ends are counted in the same pass, up to the candidate: a match holds no CR LF,
    // so they are the line ends before the match.
    const std::size_t candidatesEnd = std::min(regionEnd + rare_, end);
    std::size_t scanned = std::min(rare_, candidatesEnd);
    // Of a carried block the first rare_ bytes were scanned already; of the first block they
    // are only counted.
    if (bufferStart_ == position) count(0, scanned, countCrLf(b, scanned).pairs);
    for (;;) {
      const text::RareStop stop = text::scanRare(rareByte_, b, scanned, candidatesEnd);
      count(scanned, stop.at, stop.pairs);
      if (stop.at >= candidatesEnd) break;
      const std::size_t c = stop.at;
      scanned = c + 1;
      const std::size_t at = c - rare_;
      if (at + length <= end && matchesAt(at)) {
        if (line_ > d.lineCount) return Match{};
        if (line_ >= firstLine)
          return Match{line_, static_cast<std::int32_t>(
                                  bufferStart_ + static_cast<std::int64_t>(at) - lineStart_ + 1)};
      }
      count(c, c + 1, isCrLfAt(b, c) ? 1 : 0);
    }
    if (line_ > d.lineCount || atEnd) return Match{};
    // What is left of the block goes to the front of the buffer: the bytes of a match that
    // the next block may complete, of which the first rare_ were scanned already.
    std::memmove(b, b + regionEnd, end - regionEnd);
    carried = end - regionEnd;
    bufferStart_ += static_cast<std::int64_t>(regionEnd);
  }
}

// Beyond the window the text file is scanned once; the window is then reloaded where the
// reloads of a window-by-window search would have left it: at the last reload point (every
// 748 lines from the first line after the window) not after the match, or the end.
Match searchBeyondWindow(Program& p, std::int32_t firstLine) {
  Document& d = p.document;
  TextScanner scanner(p, p.searchText);
  const Match found = scanner.scan(firstLine);
  p.files.closeAll();
  const std::int32_t last = found.line ? found.line : d.lineCount;
  const std::int32_t reloadAt = firstLine + (last - firstLine) / reloadStep * reloadStep;
  d.topOffset = reloadAt + Document::windowCapacity / 2 - 1 - linesKeptBefore;
  reloadWindow(p);
  return found;
}

void askForSearchText(Program& p) {
  do {
    if (p.mousePresent) p.mouse.call(5);
    showMessage(p, "");
    p.screen.locate(25, 1);
    p.screen.showCursor(true);
    selectPromptColors(p);
    p.screen.print("Word or phrase to search for");
    if (!p.searchText.empty()) {
      p.screen.print(" (default=");
      selectMessageColors(p);
      // A default too long for the row is shown cut short, so that a new text has room to be
      // typed; the whole text is the default.
      constexpr int closing = 3;  // ")? "
      constexpr int typingRoom = 20;
      p.screen.print(shortenedForPrompt(
          p.searchText, TextScreen::columns + 1 - typingRoom - closing - p.screen.column()));
      selectPromptColors(p);
      p.screen.print(")");
    }
    p.screen.print("? ");
    selectMessageColors(p);
    const std::string typed = askLineAfter(p, "");
    if (!typed.empty()) p.searchText = typed;
  } while (p.searchText.empty());
}

}  // namespace

Step searchCommand(Program& p) {
  askForSearchText(p);
  p.searchText = upperCase(p.searchText);
  return searchAgainCommand(p);
}

Step searchAgainCommand(Program& p) {
  Document& d = p.document;
  if (p.searchText.empty()) {
    waitForSpaceBar(p, "String not found. ");
    return Step::drawPageAtColumnOne;
  }
  showMessage(p, "Searching.");
  p.screen.showNow();
  const std::int32_t remembered = d.topOffset;
  const std::int32_t firstLine = d.topOffset + p.view.cursorRow + 1;

  Match found;
  const std::int32_t inWindow = std::min(d.windowLast, d.lineCount);
  for (std::int32_t n = firstLine; n <= inWindow && !found.line; ++n)
    if (const std::int32_t column = findInLine(lineText(d, n), p.searchText))
      found = Match{n, column};
  const std::int32_t beyond = std::max(firstLine, d.windowLast + 1);
  if (!found.line && beyond <= d.lineCount) found = searchBeyondWindow(p, beyond);

  p.files.closeAll();
  if (found.line) {
    d.topOffset = found.line - 1;
    p.view.cursorColumn = found.column;
    return Step::drawPage;
  }
  waitForSpaceBar(p, "String not found. ");
  d.topOffset = remembered;
  if (p.mousePresent) p.mouse.call(4);
  return Step::drawPageAtColumnOne;
}

}  // namespace qv
