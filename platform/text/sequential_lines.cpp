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
      // A little more than the reads, so that each read asks for a whole `bufferSize` while a
      // short piece of a line is carried over (a reader may take large reads straight in).
      size_(std::max<std::size_t>(bufferSize + bufferSize / 32, 1)),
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

bool SequentialLineReader::ready() {
  if (ended_) return false;
  if (begin_ == end_) fill();
  if (skipLf_ && begin_ < end_) {  // the CR of the last line was the last byte read
    skipLf_ = false;
    if (buffer_[begin_] == '\n' && ++begin_ == end_) fill();
  }
  if (begin_ == end_ || begin_ == markAt_) {
    ended_ = true;
    return false;
  }
  return true;
}

std::optional<std::string_view> SequentialLineReader::next() {
  if (!ready()) return std::nullopt;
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

SequentialLineReader::Run SequentialLineReader::plainRun(std::int64_t most, std::size_t longest,
                                                         std::string_view stops) const {
  const auto* data = reinterpret_cast<const std::uint8_t*>(buffer_.get());
  const std::size_t limit = markAt_;  // the bytes read, up to a 1Ah
  Run run{begin_, 0, false};
  std::size_t lineStart = begin_;
  // A CR at `p` that an LF follows ends a line; false when that line is not a plain one.
  const auto lineEnd = [&](std::size_t p) {
    if (p - lineStart > longest) return false;
    ++run.lines;
    run.end = lineStart = p + 2;
    return run.lines < most;
  };
  const auto stopsAt = [&](std::uint8_t byte) {
    return byte == 0 || stops.find(static_cast<char>(byte)) != std::string_view::npos;
  };
  std::size_t at = begin_;
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i stop[3] = {zero, zero, zero};  // no more than three stop bytes are looked for at once
  const std::size_t stopCount = std::min<std::size_t>(stops.size(), 3);
  for (std::size_t i = 0; i < stopCount; ++i)
    stop[i] = _mm_set1_epi8(stops[i]);
  if (stops.size() <= 3) {
    for (; at + 16 < limit; at += 16) {  // the byte after each of the sixteen is read too
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
      const auto cr = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs)));
      const auto lf = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lfs)));
      __m128i bad = _mm_cmpeq_epi8(bytes, zero);
      for (std::size_t i = 0; i < stopCount; ++i)
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(bytes, stop[i]));
      // A NUL, a stop byte or a CR alone ends the run before it.
      const std::uint32_t ends = static_cast<std::uint32_t>(_mm_movemask_epi8(bad)) | (cr & ~lf);
      const std::uint32_t before = ends ? (1u << __builtin_ctz(ends)) - 1 : 0xFFFFu;
      for (std::uint32_t m = cr & before; m != 0; m &= m - 1)
        if (!lineEnd(at + static_cast<std::size_t>(__builtin_ctz(m)))) return run;
      if (ends) return run;
      if (at + 16 - lineStart > longest) return run;  // a line too long: no CR in reach
    }
  }
#endif
  for (; at + 1 < limit; ++at) {
    const std::uint8_t byte = data[at];
    if (stopsAt(byte)) return run;
    if (byte != '\r') continue;
    if (data[at + 1] != '\n' || !lineEnd(at)) return run;
  }
  run.ranOut = true;
  return run;
}

std::int64_t SequentialLineReader::copyLines(std::int64_t count, std::string& out,
                                             std::size_t longest, std::string_view stops) {
  std::int64_t copied = 0;
  while (copied < count && ready()) {
    const Run run = plainRun(count - copied, longest, stops);
    if (run.lines > 0) {  // one run of the buffer at a time, so that `out` stays bounded
      out.append(buffer_.get() + begin_, run.end - begin_);
      begin_ = run.end;
      copied += run.lines;
      break;
    }
    // The line goes on past the bytes read: read more, unless the buffer holds nothing else.
    if (run.ranOut && markAt_ == end_ && (begin_ > 0 || end_ < size_) && fill()) continue;
    break;
  }
  return copied;
}

std::int64_t SequentialLineReader::skipLines(std::int64_t count) {
  std::int64_t skipped = 0;
  while (skipped < count && ready()) {
    // The CRs before the 1Ah or the end of the bytes read, up to the one that ends the last.
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer_.get());
    const std::size_t limit = markAt_;
    std::int64_t want = count - skipped;
    std::size_t at = begin_, lastCr = limit;
    // Blocks whose CRs are all skipped are only counted; the CR that ends the last line is
    // looked for in its block alone.
    constexpr std::size_t block = 4096;
    while (want > 0 && at < limit) {
      const std::size_t n = std::min(block, limit - at);
      const std::int64_t crs = countByte(data + at, n, '\r');
      if (crs < want) {
        want -= crs;
        at += n;
        continue;
      }
      for (std::size_t p = at;; ++p) {
        p = findByte(data, p, at + n, '\r');
        if (--want == 0) {
          lastCr = p;
          break;
        }
      }
    }
    if (want > 0)  // the bytes ran out: the lines skipped end at the last CR
      for (std::size_t p = at; p > begin_; --p)
        if (data[p - 1] == '\r') {
          lastCr = p - 1;
          break;
        }
    const std::int64_t found = count - skipped - want;
    if (found == 0) {  // the line goes on past the bytes read, or ends at the 1Ah
      if (!next()) break;
      ++skipped;
      continue;
    }
    skipped += found;
    begin_ = lastCr + 1;
    if (begin_ < end_) {
      begin_ += buffer_[begin_] == '\n';
    } else {
      skipLf_ = true;
    }
    if (nulAt_ < begin_) nulAt_ = find('\0', begin_);
  }
  return skipped;
}

}  // namespace qv
