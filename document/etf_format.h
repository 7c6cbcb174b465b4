#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "platform/text/sequential_lines.h"

namespace qv {

/// The bytes that mark links in an encoded text file.
inline constexpr char etfTargetMarker = '\x02';
inline constexpr char etfStartMarker = '\x01';
inline constexpr char etfEndMarker = '\x7F';

/// The two key bytes of link n: 131 + n mod 100, then 131 + n div 100.
std::string etfKey(std::int32_t n);

/// What the placing of links on a line depends on: its length and whether it holds a byte that
/// the decoder would take for a marker.
struct EtfLinkLine {
  std::size_t length = 0;
  bool holdsMarker = false;
};
EtfLinkLine etfLinkLineOf(std::string_view line);

/// True when the encoder can place link n of the table in a text of these lines: its line and
/// its destination are lines of the text, its columns lie inside its line, and its line holds
/// no byte that the decoder would take for a marker.
bool etfLinkPlaceable(const Link& l, std::span<const std::string_view> text);

/// How many of the links the encoder can place share a column of their line with another
/// such link. Markers cannot nest in the encoded text file, so a decoder pairs them otherwise
/// and those links come back changed.
std::int32_t etfOverlappingLinks(std::span<const Link> links,
                                 std::span<const std::string_view> text);

/// The encoder of a text of `lineCount` lines with the links 1 .. links.size(), given the text
/// a line at a time in order. Per line: the target markers in descending link order, then the
/// text with every start and end marker at its own column (at one place, end markers before
/// start markers), then CR LF. Links that cannot be placed are left out. Whether a link can be
/// placed depends on its own line, so a line whose link has its target marker on an earlier
/// line must be noted before the encoding reaches that earlier line (`lineNeededAhead`).
class EtfEncoder {
 public:
  EtfEncoder(std::span<const Link> links, std::int32_t lineCount);
  /// The last line that must be noted before line 1 is encoded (0: none): every line up to it
  /// that a link stands on (`standsOnLine`) is to be given to noteLinkLine first.
  std::int32_t lineNeededAhead() const { return neededAhead_; }
  bool standsOnLine(std::int32_t line) const;
  /// The lines links stand on, ascending.
  const std::vector<std::int32_t>& linkLines() const { return lines_; }
  /// Notes line `line` (counted from 1) for the links on it; a line noted twice keeps the first.
  void noteLinkLine(std::int32_t line, std::string_view text);
  /// Appends line `line` in its encoded form; lines come in order from 1 to lineCount.
  void encodeLine(std::int32_t line, std::string_view text, std::string& out);
  /// The next line after those encoded that gets a marker (INT32_MAX when none does): the
  /// lines before it are written as they stand, so they need not go through encodeLine.
  std::int32_t nextLineWithMarkers() const;
  /// Once every line has been encoded: the links left out, and how many of those placed share
  /// a column with another (see etfOverlappingLinks).
  std::int32_t leftOut() const;
  std::int32_t overlapping() const;

 private:
  bool placeable(std::int32_t n) const;
  const Link& of(std::int32_t n) const { return links_[static_cast<std::size_t>(n - 1)]; }

  std::span<const Link> links_;
  std::vector<std::int32_t> byLine_, byTarget_;  // links inside the text, in the order written
  std::vector<std::int32_t> lines_;              // the lines links stand on, ascending
  std::vector<std::optional<EtfLinkLine>> noted_;
  std::vector<std::size_t> lineIndex_;  // per link: its line's place in lines_ (or past its end)
  std::int32_t neededAhead_ = 0;
  std::size_t nextByLine_ = 0, nextByTarget_ = 0;
  struct Insertion {
    std::size_t before;  // index of the character the marker stands before
    int kind;            // 0 end marker, 1 start marker: ends come first at one place
    std::int32_t n;
  };
  std::vector<Insertion> insertions_;  // of the line being encoded
};

/// The encoded text file (every line followed by CR LF) for the text and links 1 ..
/// links.size(), handed to `put` in pieces of a few hundred kilobytes. Links that cannot be
/// placed are left out and counted in `leftOut`.
void encodeEtfText(std::span<const std::string_view> text, std::span<const Link> links,
                   std::int32_t& leftOut, const std::function<void(std::string_view)>& put);

/// The encoded text file of the first `lineCount` lines of a text, streamed: `fromStart` gives
/// a read of the text from its first byte (asked for again when some lines must be noted
/// ahead), and the file goes to `put` in pieces of a few hundred kilobytes. Memory holds a read
/// buffer, a piece and the links. `complete` is false when the text has fewer lines (part of
/// the file may have gone to `put` then).
struct EtfEncoding {
  bool complete = true;
  std::int32_t leftOut = 0;
  std::int32_t overlapping = 0;
};
EtfEncoding encodeEtfStream(const std::function<SequentialLineReader::Read()>& fromStart,
                            std::span<const Link> links, std::int32_t lineCount,
                            const std::function<void(std::string_view)>& put);

/// For every key (byte 1 * 256 + byte 2), the first line of the encoded text file, cut at
/// CR LF and counted from 1, that holds a target marker with that key; 0 when none does.
struct EtfDestinations {
  std::vector<std::int32_t> firstLine = std::vector<std::int32_t>(65536, 0);
};
/// Notes the target markers of the whole file held in `bytes`.
void noteEtfDestinations(std::span<const std::uint8_t> bytes, EtfDestinations& destinations);
/// The same for a file given by reads (a fixed buffer; see SequentialLineReader::Read).
void noteEtfDestinations(const SequentialLineReader::Read& read, EtfDestinations& destinations);

/// The same for the bytes of a file given piece by piece, in order and each once, through a
/// fixed buffer: what is noted does not depend on the size of the pieces.
class EtfDestinationNoter {
 public:
  explicit EtfDestinationNoter(EtfDestinations& destinations);
  /// Notes the bytes that follow those before.
  void note(std::span<const std::uint8_t> bytes);
  /// Room for the next bytes, read into it in place; `added` notes the first `count` of it.
  std::span<std::uint8_t> room();
  void added(std::size_t count);
  /// After the last bytes of the file.
  void finish();

 private:
  // A marker's key and a line end after it take up to three bytes past the marker: the last
  // three bytes wait for those that follow.
  static constexpr std::size_t pieceSize = 1 << 17, kept = 3, size = pieceSize + kept;
  void noteHeld(bool atEnd);

  EtfDestinations& destinations_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t held_ = 0;
  std::int32_t line_ = 1;
};

/// True when a line of an encoded text file is text as it stands: no longer than a line may
/// be and without marker bytes. Sixteen bytes at a time where SSE2 is there.
bool etfLineIsPlain(std::string_view line);

/// What the decoding of one line found.
enum class EtfLineResult { ok, endBeforeStart, startWithoutEnd, tooLong, tableFull };

/// The state that the decoder carries from line to line.
struct EtfDecoder {
  std::int32_t linesWritten = 0;
  std::int32_t carriedLine = 0;  ///< line of the last link left open at its line end; 0: none
  std::string carriedKey;
};

/// Decodes one line of an encoded text file in place: takes the target markers out, turns the
/// start and end markers into links of the document's table (with their destinations from
/// `destinations`) and leaves the text. On a result other than ok the line holds what was left
/// of it when decoding stopped, and the table holds only the links finished before.
EtfLineResult decodeEtfLine(std::string& line, Document& d, const EtfDestinations& destinations,
                            EtfDecoder& decoder);

}  // namespace qv
