/*
 * Converts between a text with its link table and one encoded text file in which marker bytes
 * carry the links. Going out, EtfEncoder sorts the links by their own line and by destination
 * line, then walks both orders with cursors as lines arrive in ascending order; what was noted of
 * a link's line decides both its target marker and its start and end markers, so these appear
 * together or not at all. Coming back takes two passes: the destination scan must have covered the
 * whole file before decodeEtfLine runs, because a link may point to a later line. EtfDecoder
 * carries an open link from one line to the next.
 */
#include "document/etf_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/text/byte_scan.h"
#include "platform/text/crlf.h"
#include "platform/text/line_rules.h"

namespace qv {

namespace {

bool holdsMarkerByte(std::string_view text) {
  // The array has no terminating zero, so the view below is given its length of 3.
  constexpr char markers[] = {etfStartMarker, etfTargetMarker, etfEndMarker};
  return text.find_first_of(std::string_view(markers, 3)) != std::string_view::npos;
}

// 1-based position of the first c in the line, 0 when there is none.
std::size_t positionOf(const std::string& line, char c) {
  const std::size_t at = line.find(c);
  return at == std::string::npos ? 0 : at + 1;
}

// The key is skipped unseen, so its bytes are not tested as markers. A marker among the last two
// bytes of the line takes what is left after it and ends the loop.
void removeTargetMarkers(std::string& line) {
  if (line.find(etfTargetMarker) == std::string::npos) return;
  std::string kept;
  kept.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == etfTargetMarker) {
      i += 2;  // the key goes with it
      continue;
    }
    kept.push_back(line[i]);
  }
  line = std::move(kept);
}

// Two bytes give at most 255 * 256 + 255 = 65535, which stays inside the 65536 entries of
// EtfDestinations::firstLine. The bytes must arrive unsigned, since key bytes lie above 127.
int keyIndex(std::uint8_t first, std::uint8_t second) {
  return first * 256 + second;
}

}  // namespace

// For n = 257 the bytes are 131 + 57 = 188 and 131 + 2 = 133. Up to n = 12499 both stay within 131
// to 255, so a key byte cannot be mistaken for a marker, CR or LF; a larger n would no longer fit
// the second byte.
std::string etfKey(std::int32_t n) {
  return std::string{static_cast<char>(131 + n % 100), static_cast<char>(131 + n / 100)};
}

EtfLinkLine etfLinkLineOf(std::string_view line) {
  return {line.size(), holdsMarkerByte(line)};
}

namespace {

// What a link's numbers alone decide of whether it can be placed in a text of `lines` lines.
bool insideText(const Link& l, std::int32_t lines) {
  // linkLine counts from 1 but linkTarget from 0, hence the different bounds: in a text of 10
  // lines, linkLine runs from 1 to 10 and linkTarget from 0 to 9.
  return l.linkLine >= 1 && l.linkLine <= lines && l.linkTarget >= 0 && l.linkTarget < lines &&
         l.linkFirstColumn >= 1 && l.linkLastColumn >= l.linkFirstColumn;
}

// What its line decides.
bool fitsLine(const Link& l, const EtfLinkLine& line) {
  // Columns count from 1 and the last one is included, so a link may end exactly at the line's
  // length.
  return l.linkLastColumn <= static_cast<std::int32_t>(line.length) && !line.holdsMarker;
}

// How many of the links that `placeable` (by index) accepts share a column with another.
std::int32_t overlappingOf(std::span<const Link> links,
                           const std::function<bool(std::size_t)>& placeable) {
  // Sorting pointers leaves the table in its own order, which matters because a link's number is
  // its place there.
  std::vector<const Link*> placed;
  for (std::size_t i = 0; i < links.size(); ++i)
    if (placeable(i)) placed.push_back(&links[i]);
  std::sort(placed.begin(), placed.end(), [](const Link* a, const Link* b) {
    if (a->linkLine != b->linkLine) return a->linkLine < b->linkLine;
    return a->linkFirstColumn < b->linkFirstColumn;
  });
  // A flag per link counts it once however many others it meets. Since first columns ascend within
  // a line, the inner loop can stop at the first link that starts past the end of link i. Columns
  // 1-10, 2-3 and 5-6 give 3, although the last two do not touch each other.
  std::vector<bool> overlapping(placed.size(), false);
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size() && placed[j]->linkLine == placed[i]->linkLine &&
                                placed[j]->linkFirstColumn <= placed[i]->linkLastColumn;
         ++j)
      overlapping[i] = overlapping[j] = true;
  return static_cast<std::int32_t>(std::count(overlapping.begin(), overlapping.end(), true));
}

// Output is handed on once it reaches this size, tested between lines, so a piece can be somewhat
// larger.
constexpr std::size_t encodedPiece = 1 << 18;

}  // namespace

bool etfLinkPlaceable(const Link& l, std::span<const std::string_view> text) {
  // The test of the numbers comes first: it keeps the index linkLine - 1 inside the text.
  return insideText(l, static_cast<std::int32_t>(text.size())) &&
         fitsLine(l, etfLinkLineOf(text[static_cast<std::size_t>(l.linkLine - 1)]));
}

std::int32_t etfOverlappingLinks(std::span<const Link> links,
                                 std::span<const std::string_view> text) {
  return overlappingOf(links, [&](std::size_t i) { return etfLinkPlaceable(links[i], text); });
}

// Links outside the text get no entry in the sorted lists and keep the index size_t(-1) in
// lineIndex_, which placeable reads as a refusal. The span is kept, not copied, so the links must
// outlive the encoder.
EtfEncoder::EtfEncoder(std::span<const Link> links, std::int32_t lineCount)
    : links_(links), lineIndex_(links.size(), std::size_t(-1)) {
  // Links by their line and by their destination line, so that each line is put together
  // from its own few links.
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (!insideText(links[i], lineCount)) continue;
    byLine_.push_back(static_cast<std::int32_t>(i + 1));
    byTarget_.push_back(static_cast<std::int32_t>(i + 1));
    lines_.push_back(links[i].linkLine);
    if (links[i].linkTarget + 1 < links[i].linkLine)
      neededAhead_ = std::max(neededAhead_, links[i].linkLine);
  }
  std::sort(byLine_.begin(), byLine_.end(), [&](std::int32_t a, std::int32_t b) {
    if (of(a).linkLine != of(b).linkLine) return of(a).linkLine < of(b).linkLine;
    return a < b;
  });
  std::sort(byTarget_.begin(), byTarget_.end(), [&](std::int32_t a, std::int32_t b) {
    if (of(a).linkTarget != of(b).linkTarget) return of(a).linkTarget < of(b).linkTarget;
    return a > b;  // descending link order within a line
  });
  // lines_ must be sorted and free of duplicates before the binary searches here and in
  // noteLinkLine; noted_ runs parallel to it, one entry per distinct line.
  std::sort(lines_.begin(), lines_.end());
  lines_.erase(std::unique(lines_.begin(), lines_.end()), lines_.end());
  noted_.resize(lines_.size());
  for (const std::int32_t n : byLine_)
    lineIndex_[static_cast<std::size_t>(n - 1)] = static_cast<std::size_t>(
        std::lower_bound(lines_.begin(), lines_.end(), of(n).linkLine) - lines_.begin());
}

bool EtfEncoder::standsOnLine(std::int32_t line) const {
  return std::binary_search(lines_.begin(), lines_.end(), line);
}

void EtfEncoder::noteLinkLine(std::int32_t line, std::string_view text) {
  const auto at = std::lower_bound(lines_.begin(), lines_.end(), line);
  if (at == lines_.end() || *at != line) return;
  std::optional<EtfLinkLine>& noted = noted_[static_cast<std::size_t>(at - lines_.begin())];
  // Keeping the first note holds the decision steady: a target marker already written on an
  // earlier line must not lose its link because the line reads differently later.
  if (!noted) noted = etfLinkLineOf(text);
}

bool EtfEncoder::placeable(std::int32_t n) const {
  const std::size_t index = lineIndex_[static_cast<std::size_t>(n - 1)];
  // A line not noted yet counts as not placeable, so noting too late drops the link.
  return index < noted_.size() && noted_[index] && fitsLine(of(n), *noted_[index]);
}

// Both cursors move only forward, so a line given out of order would lose its markers. Entries for
// lines that were passed over are dropped without being written.
void EtfEncoder::encodeLine(std::int32_t line, std::string_view text, std::string& out) {
  // This must come before the target markers, because a link pointing to its own line needs the
  // note there.
  if (nextByLine_ < byLine_.size() && of(byLine_[nextByLine_]).linkLine == line)
    noteLinkLine(line, text);
  for (; nextByTarget_ < byTarget_.size() && of(byTarget_[nextByTarget_]).linkTarget < line;
       ++nextByTarget_) {
    const std::int32_t n = byTarget_[nextByTarget_];
    if (of(n).linkTarget + 1 != line || !placeable(n)) continue;
    out += etfTargetMarker;
    out += etfKey(n);
  }
  insertions_.clear();
  for (; nextByLine_ < byLine_.size() && of(byLine_[nextByLine_]).linkLine <= line; ++nextByLine_) {
    const std::int32_t n = byLine_[nextByLine_];
    if (of(n).linkLine != line || !placeable(n)) continue;
    // Placed by what was noted of the line: a text that changed since is cut, not overrun.
    const auto column = [&](std::int32_t c) {
      return std::min(static_cast<std::size_t>(c), text.size());
    };
    // A marker stands before a character index counted from 0. For "see page 4" with columns 5 to
    // 8, the start marker goes before index 4 and the end marker before index 8, which encloses
    // "page".
    insertions_.push_back({column(of(n).linkFirstColumn - 1), 1, n});
    insertions_.push_back({column(of(n).linkLastColumn), 0, n});
  }
  if (insertions_.empty()) {
    out.append(text);  // the common line: as it stands
  } else {
    // Links on columns 1-3 and 4-6 both have a marker at index 3. The end must come first, or the
    // decoder would close the second link with the end marker of the first.
    std::sort(insertions_.begin(), insertions_.end(), [](const Insertion& a, const Insertion& b) {
      if (a.before != b.before) return a.before < b.before;
      if (a.kind != b.kind) return a.kind < b.kind;
      return a.n < b.n;
    });
    std::size_t from = 0;
    for (const Insertion& m : insertions_) {
      // Positions ascend and are capped at the text's length, so this difference cannot go below
      // zero.
      out.append(text.substr(from, m.before - from));
      from = m.before;
      if (m.kind == 0) {
        out += etfEndMarker;
      } else {
        out += etfStartMarker;
        out += etfKey(m.n);
      }
    }
    out.append(text.substr(from));
  }
  out += "\r\n";
}

// The line named may turn out to get no marker, when its links are not placeable; encodeLine then
// writes it as it stands.
std::int32_t EtfEncoder::nextLineWithMarkers() const {
  std::int32_t next = std::numeric_limits<std::int32_t>::max();
  if (nextByLine_ < byLine_.size()) next = std::min(next, of(byLine_[nextByLine_]).linkLine);
  if (nextByTarget_ < byTarget_.size())
    next = std::min(next, of(byTarget_[nextByTarget_]).linkTarget + 1);
  return next;
}

// Runs over the whole table, so links outside the text count too. Before the link lines are noted
// the number is too high.
std::int32_t EtfEncoder::leftOut() const {
  std::int32_t count = 0;
  for (std::size_t i = 0; i < links_.size(); ++i)
    count += !placeable(static_cast<std::int32_t>(i + 1));
  return count;
}

std::int32_t EtfEncoder::overlapping() const {
  return overlappingOf(links_,
                       [&](std::size_t i) { return placeable(static_cast<std::int32_t>(i + 1)); });
}

void encodeEtfText(std::span<const std::string_view> text, std::span<const Link> links,
                   std::int32_t& leftOut, const std::function<void(std::string_view)>& put) {
  const auto lines = static_cast<std::int32_t>(text.size());
  EtfEncoder encoder(links, lines);
  // With the whole text at hand, the link lines are all noted up front, whichever way the links
  // point.
  for (const std::int32_t line : encoder.linkLines())
    encoder.noteLinkLine(line, text[static_cast<std::size_t>(line - 1)]);
  std::string out;
  out.reserve(encodedPiece + 1024);
  for (std::int32_t line = 1; line <= lines; ++line) {
    encoder.encodeLine(line, text[static_cast<std::size_t>(line - 1)], out);
    if (out.size() >= encodedPiece) {
      put(out);
      out.clear();
    }
  }
  // Hands over the remainder, which is an empty piece when the last line just filled one or the
  // text has no lines.
  put(out);
  leftOut = encoder.leftOut();
}

EtfEncoding encodeEtfStream(const std::function<SequentialLineReader::Read()>& fromStart,
                            std::span<const Link> links, std::int32_t lineCount,
                            const std::function<void(std::string_view)>& put) {
  EtfEncoder encoder(links, lineCount);
  EtfEncoding result;
  // Stays false on each early return, so a text that ends too soon is reported as incomplete.
  result.complete = false;
  if (encoder.lineNeededAhead() > 0) {
    // Only the lines links stand on are looked at; the others are counted past.
    SequentialLineReader ahead(fromStart());
    std::int32_t read = 0;
    for (const std::int32_t line : encoder.linkLines()) {
      if (line > encoder.lineNeededAhead()) break;
      if (ahead.skipLines(line - 1 - read) != line - 1 - read) return result;
      const std::optional<std::string_view> text = ahead.next();
      if (!text) return result;
      read = line;
      encoder.noteLinkLine(line, *text);
    }
  }
  // A second read from the first byte: the look ahead has used up its own.
  SequentialLineReader reader(fromStart());
  std::string out;
  out.reserve(encodedPiece + SequentialLineReader::defaultBufferSize + 1024);
  const auto flush = [&] {
    if (out.size() < encodedPiece) return;
    put(out);
    out.clear();
  };
  for (std::int32_t done = 0; done < lineCount;) {
    // The lines without markers up to the next that has some, as they stand where they can be.
    const std::int32_t plainUpTo = std::min(lineCount, encoder.nextLineWithMarkers() - 1);
    while (done < plainUpTo) {
      std::int64_t copied = reader.copyLines(plainUpTo - done, out);
      // When no line could be copied, next() tells the end of the text from a line that has to be
      // written singly. encodeLine adds no markers to it, as it lies before nextLineWithMarkers.
      if (copied == 0) {
        const std::optional<std::string_view> text = reader.next();
        if (!text) return result;
        encoder.encodeLine(done + 1, *text, out);
        copied = 1;
      }
      done += static_cast<std::int32_t>(copied);
      flush();
    }
    // Otherwise line done + 1 is the one with markers. Encoding it moves the cursors past it, so
    // each round of the outer loop gets at least one line further.
    if (done == lineCount) break;
    const std::optional<std::string_view> text = reader.next();
    if (!text) return result;
    encoder.encodeLine(++done, *text, out);
    flush();
  }
  put(out);
  result.complete = true;
  result.leftOut = encoder.leftOut();
  result.overlapping = encoder.overlapping();
  return result;
}

namespace {

// Notes the target markers that stand in data[0, limit) of the `size` bytes held, the first
// of them on line `line`; returns the line of data[limit]. Bytes past `limit` are only looked
// at as the key and line end after a marker, so a stream keeps its last three bytes for the
// next read; data[limit] is read unless limit == size (the end of the file).
std::int32_t noteDestinationsIn(const std::uint8_t* data, std::size_t size, std::size_t limit,
                                std::int32_t line, EtfDestinations& destinations) {
  std::size_t counted = 0;  // line ends before this index are counted in `line`
  auto lineEndAt = [&](std::size_t i) { return i + 1 < size && isCrLfAt(data, i); };
  std::size_t at = 0;
  while (at < limit) {
    const void* found = std::memchr(data + at, etfTargetMarker, limit - at);
    // Line ends are counted just from marker to marker, so the search itself can run over long
    // stretches without looking at lines.
    if (!found) break;
    const auto q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
    // The byte at `counted` is a marker or the first byte, never the LF of a pair.
    // The pairs whose LF stands in [counted + 1, q), so whose CR stands in [counted, q - 1).
    if (q > counted + 1)
      line += static_cast<std::int32_t>(countCrLf(data + counted, q - 1 - counted).pairs);
    counted = q;
    at = q + 1;
    // Both key bytes must belong to the line, not to its CR LF.
    if (q + 2 >= size || lineEndAt(q + 1) || lineEndAt(q + 2)) continue;
    std::int32_t& first =
        destinations.firstLine[static_cast<std::size_t>(keyIndex(data[q + 1], data[q + 2]))];
    // The lowest line wins when a key occurs more than once.
    if (first == 0) first = line;
  }
  // A CR just before `limit` with its LF at `limit` is counted now; in the next round the LF
  // stands first in the buffer without its CR and cannot count again. At the end of the file the
  // number is not needed any more, so the count is left out.
  if (limit < size && limit > counted)
    line += static_cast<std::int32_t>(countCrLf(data + counted, limit - counted).pairs);
  return line;
}

}  // namespace

void noteEtfDestinations(std::span<const std::uint8_t> bytes, EtfDestinations& destinations) {
  noteDestinationsIn(bytes.data(), bytes.size(), bytes.size(), 1, destinations);
}

void noteEtfDestinations(const SequentialLineReader::Read& read, EtfDestinations& destinations) {
  EtfDestinationNoter noter(destinations);
  while (const std::size_t got = read(noter.room()))
    noter.added(got);
  noter.finish();
}

EtfDestinationNoter::EtfDestinationNoter(EtfDestinations& destinations)
    : destinations_(destinations), buffer_(new std::uint8_t[size]) {}

void EtfDestinationNoter::note(std::span<const std::uint8_t> bytes) {
  // After each `added` at most three bytes stay held, so room() is not empty and the loop moves
  // on.
  while (!bytes.empty()) {
    const std::span<std::uint8_t> into = room();
    const std::size_t count = std::min(into.size(), bytes.size());
    std::memcpy(into.data(), bytes.data(), count);
    added(count);
    bytes = bytes.subspan(count);
  }
}

std::span<std::uint8_t> EtfDestinationNoter::room() {
  return {buffer_.get() + held_, size - held_};
}

// `count` must not exceed the span that room() returned.
void EtfDestinationNoter::added(std::size_t count) {
  held_ += count;
  noteHeld(false);
}

void EtfDestinationNoter::finish() {
  noteHeld(true);
}

void EtfDestinationNoter::noteHeld(bool atEnd) {
  std::uint8_t* data = buffer_.get();
  // With three bytes or fewer held and more to come, the limit is 0 and they simply wait. At the
  // end of the file nothing is held back.
  const std::size_t limit = atEnd ? held_ : held_ - std::min(held_, kept);
  line_ = noteDestinationsIn(data, held_, limit, line_, destinations_);
  // The held bytes move to the front for the next round; source and destination can overlap, so
  // this cannot be memcpy.
  std::memmove(data, data + limit, held_ - limit);
  held_ -= limit;
}

bool etfLineIsPlain(std::string_view line) {
  if (line.size() > longestLine) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(line.data());
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= line.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i markers =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(etfStartMarker)),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8(etfTargetMarker))),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8(etfEndMarker)));
    if (_mm_movemask_epi8(markers) != 0) return false;
  }
#endif
  // Handles the last bytes, fewer than 16 after the vector loop, or the whole line without SSE2.
  // The markers are below 0x80, so comparing char with unsigned bytes is exact.
  for (; i < line.size(); ++i)
    if (data[i] == etfStartMarker || data[i] == etfTargetMarker || data[i] == etfEndMarker)
      return false;
  return true;
}

// Each round takes out one start marker and its end, so the columns found are those of the bare
// text up to there. Line numbers and the carry rest on decoder.linesWritten, which is just read
// here: the caller must raise it after each line.
EtfLineResult decodeEtfLine(std::string& line, Document& d, const EtfDestinations& destinations,
                            EtfDecoder& decoder) {
  removeTargetMarkers(line);
  const std::int32_t lineNumber = decoder.linesWritten + 1;
  for (;;) {
    std::size_t start = positionOf(line, etfStartMarker);
    const std::size_t end = positionOf(line, etfEndMarker);
    // An end marker before any start closes a link left open on the line just before. Putting its
    // start marker and key in front makes the rest an ordinary link from column 1: "rest", end
    // marker, " of" yields columns 1 to 4.
    if (end > 0 && (start == 0 || end < start) && decoder.carriedLine != 0 &&
        decoder.carriedLine == decoder.linesWritten) {
      line.insert(0, std::string(1, etfStartMarker) + decoder.carriedKey);
      start = 1;
    }
    if (start == 0) break;
    // Tested before the count is raised, so a full table is left untouched.
    if (d.linkCount >= Document::maxLinks) return EtfLineResult::tableFull;
    ++d.linkCount;
    Link& added = link(d, d.linkCount);
    added = Link{};
    added.linkLine = lineNumber;
    added.linkFirstColumn = static_cast<std::int16_t>(start);
    // `start` counts from 1, so as an index it is the byte after the marker. At the end of the
    // line the key may be shorter than two bytes; such a link finds no destination below.
    const std::string key = line.substr(start, 2);
    // Once marker and key are gone, the first linked character stands at column `start`, the value
    // already stored. In "see ", marker, key, "page", end marker, that is column 5; the end is
    // then found at index 8, so close is 9 and the last column 8.
    line.erase(start - 1, 1 + key.size());
    auto takeBack = [&] {
      added = Link{};
      --d.linkCount;
    };
    const std::size_t firstEnd = line.find(etfEndMarker);
    if (firstEnd != std::string::npos && firstEnd + 1 < start) {
      takeBack();
      return EtfLineResult::endBeforeStart;
    }
    std::size_t close = firstEnd == std::string::npos ? 0 : firstEnd + 1;
    // Without an end marker the link runs to the end of the line, and its key is kept in case the
    // next line closes it.
    if (close == 0) {
      close = line.size() + 1;
      decoder.carriedLine = lineNumber;
      decoder.carriedKey = key;
    }
    // Equality means that no character stands between the markers, or that an open start ended the
    // line.
    if (close <= start) {
      takeBack();
      return EtfLineResult::startWithoutEnd;
    }
    added.linkLastColumn = static_cast<std::int16_t>(close - 1);
    if (firstEnd != std::string::npos) line.erase(firstEnd, 1);
    // The key serves to look up the destination line and not as a link number: decoded links are
    // numbered in the order they are met.
    const std::int32_t target =
        key.size() == 2
            ? destinations.firstLine[static_cast<std::size_t>(
                  keyIndex(static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[1])))]
            : 0;
    if (target == 0) {
      takeBack();  // no line carries its target marker: the word stays plain text
    } else {
      // Lines are noted from 1 and linkTarget counts from 0.
      added.linkTarget = target - 1;
    }
  }
  // Measured after the markers are out, so they do not count towards the limit. The links found on
  // the line stay in the table even then.
  if (line.size() > longestLine) return EtfLineResult::tooLong;
  return EtfLineResult::ok;
}

}  // namespace qv
