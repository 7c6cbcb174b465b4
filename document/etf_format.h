#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"

namespace qv {

/// The bytes that mark links in an encoded text file.
inline constexpr char etfTargetMarker = '\x02';
inline constexpr char etfStartMarker = '\x01';
inline constexpr char etfEndMarker = '\x7F';

/// The two key bytes of link n: 131 + n mod 100, then 131 + n div 100.
std::string etfKey(std::int32_t n);

/// True when the encoder can place link n of the table in a text of these lines: its line and
/// its destination are lines of the text, its columns lie inside its line, and its line holds
/// no byte that the decoder would take for a marker.
bool etfLinkPlaceable(const Link& l, std::span<const std::string_view> text);

/// How many of the links the encoder can place share a column of their line with another
/// such link. Markers cannot nest in the encoded text file, so a decoder pairs them otherwise
/// and those links come back changed.
std::int32_t etfOverlappingLinks(std::span<const Link> links,
                                 std::span<const std::string_view> text);

/// The encoded text file (every line followed by CR LF) for the text and links 1 ..
/// links.size(), handed to `put` in pieces of a few hundred kilobytes. Links that cannot be
/// placed are left out and counted in `leftOut`. Per line: the target markers in descending
/// link order, then the text with every start and end marker at its own column (at one place,
/// end markers before start markers).
void encodeEtfText(std::span<const std::string_view> text, std::span<const Link> links,
                   std::int32_t& leftOut, const std::function<void(std::string_view)>& put);

/// For every key (byte 1 * 256 + byte 2), the first line of the encoded text file, cut at
/// CR LF and counted from 1, that holds a target marker with that key; 0 when none does.
struct EtfDestinations {
  std::vector<std::int32_t> firstLine = std::vector<std::int32_t>(65536, 0);
};
/// Notes the target markers of the whole file held in `bytes`.
void noteEtfDestinations(std::span<const std::uint8_t> bytes, EtfDestinations& destinations);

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
