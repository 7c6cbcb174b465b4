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

SequentialLineReader::SequentialLineReader(Read read, std::size_t bufferSize)
    : read_(std::move(read)),
      size_(std::max<std::size_t>(bufferSize, 1)),
      buffer_(new char[size_]) {}

std::size_t SequentialLineReader::find(char c, std::size_t from) const {
  const void* at = std::memchr(buffer_.get() + from, c, end_ - from);
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - buffer_.get()) : end_;
}

bool SequentialLineReader::fill() {
  if (atEnd_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    nulAt_ -= begin_;
    markAt_ -= begin_;
    begin_ = 0;
  }
  const std::size_t got =
      read_(std::span(reinterpret_cast<std::uint8_t*>(buffer_.get()) + end_, size_ - end_));
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  const std::size_t before = end_;
  end_ += got;
  // Positions that pointed at the old end (none found) look on in the new bytes.
  if (nulAt_ == before) nulAt_ = find('\0', before);
  if (markAt_ == before) markAt_ = find(endOfText, before);
  return true;
}

std::optional<std::string_view> SequentialLineReader::next() {
  if (ended_) return std::nullopt;
  if (begin_ == end_) fill();
  if (skipLf_ && begin_ < end_) {  // the CR of the last line was the last byte read
    skipLf_ = false;
    if (buffer_[begin_] == '\n' && ++begin_ == end_) fill();
  }
  if (begin_ == end_ || begin_ == markAt_) {
    ended_ = true;
    return std::nullopt;
  }
  bool spilled = false;  // the line is put together in line_
  for (;;) {
    const std::size_t limit = markAt_;  // the 1Ah, else the end of the bytes read
    const void* found = std::memchr(buffer_.get() + begin_, '\r', limit - begin_);
    std::size_t cr =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get()) : limit;
    if (cr == end_) {
      // Neither a CR nor the 1Ah: the line goes on in the bytes not read yet, if any.
      if (begin_ == 0 && end_ == size_) {  // a full buffer of one line goes into line_
        if (!spilled) line_.clear();
        spilled = true;
        appendLineBytes(line_, std::string_view(buffer_.get(), end_));
        begin_ = nulAt_ = markAt_ = end_;
      }
      if (fill()) continue;
      cr = end_;  // the bytes have ended, and fill() may have moved the line to the front
    }
    const std::string_view part(buffer_.get() + begin_, cr - begin_);
    if (spilled || nulAt_ < cr) {
      if (!spilled) line_.clear();
      spilled = true;
      appendLineBytes(line_, part);
    }
    begin_ = cr;
    if (found) {
      if (++begin_ < end_) {
        begin_ += buffer_[begin_] == '\n';
      } else {
        skipLf_ = true;
      }
    } else if (cr < end_) {
      ended_ = true;  // at the 1Ah
    }
    if (nulAt_ < begin_) nulAt_ = find('\0', begin_);
    return spilled ? std::string_view(line_) : part;
  }
}

}  // namespace qv
