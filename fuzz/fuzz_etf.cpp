// libFuzzer target: the encoded-text-file decoder on any file. Whatever the bytes, every link
// it keeps lies on a decoded line with a destination inside the file, every line it accepts is
// at most 79 characters long, and a file it accepts encodes and decodes again to the same text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/etf_format.h"

namespace {

struct Result {
  std::vector<std::string> text;
  bool accepted = true;
};

Result decode(std::string bytes, qv::Document& d, std::int32_t& rawLines) {
  qv::EtfDestinations destinations;
  qv::noteEtfDestinations(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), destinations);
  rawLines = 1;
  for (std::size_t i = 1; i < bytes.size(); ++i)
    rawLines += bytes[i] == '\n' && bytes[i - 1] == '\r';
  Result result;
  qv::EtfDecoder decoder;
  for (const std::string_view view : qv::splitTextLines(bytes)) {
    std::string line(view);
    if (qv::decodeEtfLine(line, d, destinations, decoder) != qv::EtfLineResult::ok) {
      result.accepted = false;
      break;
    }
    if (line.size() > 79) std::abort();
    result.text.push_back(line);
    ++decoder.linesWritten;
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::Document d;
  qv::createEmptyDocument(d);
  std::int32_t rawLines = 0;
  const Result first = decode(std::string(reinterpret_cast<const char*>(data), size), d, rawLines);
  if (d.linkCount < 0 || d.linkCount > qv::Document::maxLinks) std::abort();
  for (std::int32_t k = 1; k <= d.linkCount; ++k) {
    const qv::Link& l = qv::link(d, k);
    if (l.linkLine < 1 || l.linkLine > static_cast<std::int32_t>(first.text.size()) + 1)
      std::abort();
    if (l.linkFirstColumn < 1 || l.linkLastColumn < l.linkFirstColumn) std::abort();
    if (l.linkTarget < 0 || l.linkTarget >= rawLines) std::abort();
  }
  if (!first.accepted) return 0;

  // The text and the links that fit it encode into a file that decodes to the same text.
  const std::vector<std::string_view> views(first.text.begin(), first.text.end());
  std::string encoded;
  std::int32_t leftOut = 0;
  encodeEtfText(views, std::span(d.links.data(), static_cast<std::size_t>(d.linkCount)), leftOut,
                [&](std::string_view piece) { encoded += piece; });
  qv::Document again;
  qv::createEmptyDocument(again);
  const Result second = decode(encoded, again, rawLines);
  bool markerBytes = false;
  for (const std::string& line : first.text)
    markerBytes |= line.find_first_of(std::string("\x01\x02\x7f", 3)) != std::string::npos;
  if (!markerBytes && (!second.accepted || second.text != first.text)) std::abort();
  return 0;
}
