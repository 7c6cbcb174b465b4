#include "platform/text/sequential_lines.h"

#include <algorithm>
#include <cstring>

#include "platform/text/byte_scan.h"

namespace qv {

LinePart sequentialLinePart(std::string_view bytes) {
  const std::size_t cr = bytes.find('\r');
  const std::size_t mark = bytes.substr(0, cr).find(endOfText);
  if (mark != std::string_view::npos) return {mark, LinePartEnd::endMark};
  if (cr != std::string_view::npos) return {cr, LinePartEnd::carriageReturn};
  return {bytes.size(), LinePartEnd::none};
}

void appendLineBytes(std::string& line, std::string_view bytes) {
  const std::size_t before = line.size();
  line.append(bytes);
  if (std::memchr(line.data() + before, '\0', bytes.size()))
    line.erase(std::remove(line.begin() + static_cast<std::ptrdiff_t>(before), line.end(), '\0'),
               line.end());
}

std::optional<std::string> nextSequentialLine(std::string_view text, std::size_t& at) {
  if (textEndsAt(text, at)) return std::nullopt;
  const LinePart part = sequentialLinePart(text.substr(at));
  std::string line;
  appendLineBytes(line, text.substr(at, part.length));
  at += part.length;
  if (part.end == LinePartEnd::carriageReturn) {
    ++at;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return line;
}

std::vector<std::string_view> splitSequentialLines(std::string& bytes) {
  if (const auto mark = bytes.find(endOfText); mark != std::string::npos) bytes.resize(mark);
  std::vector<std::string_view> lines;
  lines.reserve(bytes.size() / 32);
  if (bytes.find('\0') != std::string::npos) {
    // Rare: each line is moved down over the NULs dropped before it.
    std::size_t written = 0;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = 0; auto line = nextSequentialLine(bytes, at);) {
      std::memmove(bytes.data() + written, line->data(), line->size());
      spans.emplace_back(written, line->size());
      written += line->size();
    }
    bytes.resize(written);
    for (const auto& [start, size] : spans)
      lines.emplace_back(bytes.data() + start, size);
    return lines;
  }
  const std::string_view all(bytes);
  std::size_t from = 0;
  const auto cutAt = [&](std::size_t cr) {
    lines.push_back(all.substr(from, cr - from));
    from = cr + 1;
    if (from < all.size() && all[from] == '\n') ++from;
  };
  // Lines are short: the CRs of 16 bytes at a time as a bit mask cost less than a search per
  // line.
  std::size_t at = 0;
#if defined(__SSE2__)
  const auto* data = reinterpret_cast<const std::uint8_t*>(all.data());
  for (; at + 16 <= all.size(); at += 16) {
    std::uint32_t mask =
        equalMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), '\r');
    while (mask != 0) {
      cutAt(at + static_cast<std::size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  for (; at < all.size(); ++at)
    if (all[at] == '\r') cutAt(at);
  if (from < all.size()) lines.push_back(all.substr(from));
  return lines;
}

}  // namespace qv
