#include "document/etf_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/text/byte_scan.h"
#include "platform/text/crlf.h"
#include "platform/text/line_rules.h"

namespace qv {

namespace {

bool holdsMarkerByte(std::string_view text) {
  constexpr char markers[] = {etfStartMarker, etfTargetMarker, etfEndMarker};
  return text.find_first_of(std::string_view(markers, 3)) != std::string_view::npos;
}

// 1-based position of the first c in the line, 0 when there is none.
std::size_t positionOf(const std::string& line, char c) {
  const std::size_t at = line.find(c);
  return at == std::string::npos ? 0 : at + 1;
}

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

int keyIndex(std::uint8_t first, std::uint8_t second) {
  return first * 256 + second;
}

}  // namespace

std::string etfKey(std::int32_t n) {
  return std::string{static_cast<char>(131 + n % 100), static_cast<char>(131 + n / 100)};
}

bool etfLinkPlaceable(const Link& l, std::span<const std::string_view> text) {
  const auto lines = static_cast<std::int32_t>(text.size());
  if (l.linkLine < 1 || l.linkLine > lines) return false;
  if (l.linkTarget < 0 || l.linkTarget >= lines) return false;
  const std::string_view line = text[static_cast<std::size_t>(l.linkLine - 1)];
  if (l.linkFirstColumn < 1 || l.linkLastColumn < l.linkFirstColumn ||
      l.linkLastColumn > static_cast<std::int32_t>(line.size()))
    return false;
  return !holdsMarkerByte(line);
}

std::int32_t etfOverlappingLinks(std::span<const Link> links,
                                 std::span<const std::string_view> text) {
  std::vector<const Link*> placed;
  for (const Link& l : links)
    if (etfLinkPlaceable(l, text)) placed.push_back(&l);
  std::sort(placed.begin(), placed.end(), [](const Link* a, const Link* b) {
    if (a->linkLine != b->linkLine) return a->linkLine < b->linkLine;
    return a->linkFirstColumn < b->linkFirstColumn;
  });
  std::vector<bool> overlapping(placed.size(), false);
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size() && placed[j]->linkLine == placed[i]->linkLine &&
                                placed[j]->linkFirstColumn <= placed[i]->linkLastColumn;
         ++j)
      overlapping[i] = overlapping[j] = true;
  return static_cast<std::int32_t>(std::count(overlapping.begin(), overlapping.end(), true));
}

void encodeEtfText(std::span<const std::string_view> text, std::span<const Link> links,
                   std::int32_t& leftOut, const std::function<void(std::string_view)>& put) {
  leftOut = 0;
  // Placed links by their line and by their destination line, so that each line is put
  // together from its own few links.
  std::vector<std::int32_t> byLine, byTarget;
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (!etfLinkPlaceable(links[i], text)) {
      ++leftOut;
      continue;
    }
    byLine.push_back(static_cast<std::int32_t>(i + 1));
    byTarget.push_back(static_cast<std::int32_t>(i + 1));
  }
  auto of = [&](std::int32_t n) -> const Link& { return links[static_cast<std::size_t>(n - 1)]; };
  std::stable_sort(byLine.begin(), byLine.end(),
                   [&](std::int32_t a, std::int32_t b) { return of(a).linkLine < of(b).linkLine; });
  std::sort(byTarget.begin(), byTarget.end(), [&](std::int32_t a, std::int32_t b) {
    if (of(a).linkTarget != of(b).linkTarget) return of(a).linkTarget < of(b).linkTarget;
    return a > b;  // descending link order within a line
  });

  struct Insertion {
    std::size_t before;  // index of the character the marker stands before
    int kind;            // 0 end marker, 1 start marker: ends come first at one place
    std::int32_t n;
  };
  std::vector<Insertion> insertions;
  constexpr std::size_t piece = 1 << 18;
  std::string out;
  out.reserve(piece + 1024);
  std::size_t nextByLine = 0, nextByTarget = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lineNumber = static_cast<std::int32_t>(i + 1);
    const std::string_view line = text[i];
    for (;
         nextByTarget < byTarget.size() && of(byTarget[nextByTarget]).linkTarget + 1 == lineNumber;
         ++nextByTarget) {
      out += etfTargetMarker;
      out += etfKey(byTarget[nextByTarget]);
    }
    insertions.clear();
    for (; nextByLine < byLine.size() && of(byLine[nextByLine]).linkLine == lineNumber;
         ++nextByLine) {
      const std::int32_t n = byLine[nextByLine];
      insertions.push_back({static_cast<std::size_t>(of(n).linkFirstColumn - 1), 1, n});
      insertions.push_back({static_cast<std::size_t>(of(n).linkLastColumn), 0, n});
    }
    std::sort(insertions.begin(), insertions.end(), [](const Insertion& a, const Insertion& b) {
      if (a.before != b.before) return a.before < b.before;
      if (a.kind != b.kind) return a.kind < b.kind;
      return a.n < b.n;
    });
    std::size_t from = 0;
    for (const Insertion& m : insertions) {
      out.append(line.substr(from, m.before - from));
      from = m.before;
      if (m.kind == 0) {
        out += etfEndMarker;
      } else {
        out += etfStartMarker;
        out += etfKey(m.n);
      }
    }
    out.append(line.substr(from));
    out += "\r\n";
    if (out.size() >= piece) {
      put(out);
      out.clear();
    }
  }
  put(out);
}

void noteEtfDestinations(std::span<const std::uint8_t> bytes, EtfDestinations& destinations) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  std::int32_t line = 1;
  std::size_t counted = 0;  // line ends before this index are counted in `line`
  auto lineEndAt = [&](std::size_t i) { return i + 1 < size && isCrLfAt(data, i); };
  std::size_t at = 0;
  while (at < size) {
    const void* found = std::memchr(data + at, etfTargetMarker, size - at);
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
    if (first == 0) first = line;
  }
}

EtfLineResult decodeEtfLine(std::string& line, Document& d, const EtfDestinations& destinations,
                            EtfDecoder& decoder) {
  removeTargetMarkers(line);
  const std::int32_t lineNumber = decoder.linesWritten + 1;
  for (;;) {
    std::size_t start = positionOf(line, etfStartMarker);
    const std::size_t end = positionOf(line, etfEndMarker);
    if (end > 0 && (start == 0 || end < start) && decoder.carriedLine != 0 &&
        decoder.carriedLine == decoder.linesWritten) {
      line.insert(0, std::string(1, etfStartMarker) + decoder.carriedKey);
      start = 1;
    }
    if (start == 0) break;
    if (d.linkCount >= Document::maxLinks) return EtfLineResult::tableFull;
    ++d.linkCount;
    Link& added = link(d, d.linkCount);
    added = Link{};
    added.linkLine = lineNumber;
    added.linkFirstColumn = static_cast<std::int16_t>(start);
    const std::string key = line.substr(start, 2);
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
    if (close == 0) {
      close = line.size() + 1;
      decoder.carriedLine = lineNumber;
      decoder.carriedKey = key;
    }
    if (close <= start) {
      takeBack();
      return EtfLineResult::startWithoutEnd;
    }
    added.linkLastColumn = static_cast<std::int16_t>(close - 1);
    if (firstEnd != std::string::npos) line.erase(firstEnd, 1);
    const std::int32_t target =
        key.size() == 2
            ? destinations.firstLine[static_cast<std::size_t>(
                  keyIndex(static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[1])))]
            : 0;
    if (target == 0) {
      takeBack();  // no line carries its target marker: the word stays plain text
    } else {
      added.linkTarget = target - 1;
    }
  }
  if (line.size() > longestLine) return EtfLineResult::tooLong;
  return EtfLineResult::ok;
}

}  // namespace qv
