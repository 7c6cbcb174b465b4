#pragma once

// The one way the program cuts a text file into lines for its window: at each CR LF pair and
// at nothing else. The loader, the examination's one pass and the window reload all read
// lines through LineCutter, so a reload gives exactly the lines that the load gave.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/line_counting.h"
#include "platform/files.h"
#include "platform/text/byte_scan.h"
#include "platform/text/crlf.h"
#include "platform/text/line_rules.h"

namespace qv {

namespace cutting {

// The screen shows at most 80 characters of a line from column 1.
inline constexpr std::size_t shownLength = 80;

// Calls visit(position) for each CR in data[0, end), in order, until it returns false; with
// `countControls`, adds the control characters in data[0, end) to `*controls` (CR and LF
// included), as countControlCharacters counts them. Lines are short, so a call of memchr for each
// would cost more than the search itself: with SSE2 the CRs of 64 bytes at a time are found as a
// bit mask. Reads up to 63 bytes past `end`.
template <bool countControls, typename Visit>
void forEachCr(const std::uint8_t* data, std::size_t end, std::int64_t* controls, Visit visit) {
#if defined(__SSE2__)
  const __m128i formFeeds = _mm_set1_epi8(static_cast<char>(formFeed));
  const __m128i lastControl = _mm_set1_epi8(static_cast<char>(firstPrintable - 1));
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
      __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, formFeeds),
                                         _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes));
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
  if (countControls) *controls += countControlCharacters(data, end);
  for (std::size_t from = 0; from < end;) {
    const std::size_t position = findByte(data, from, end, '\r');
    if (position == end) return;
    if (!visit(position)) return;
    from = position + 1;
  }
#endif
}

}  // namespace cutting

/// A line as the cutter cut it: its text (only the first 80 bytes of a line too long to be
/// held in one read), its full length, whether it holds a TAB, and where it starts in the
/// file (counted in bytes from 0).
struct CutLine {
  std::string_view text;
  std::int64_t length;
  bool hasTab;
  std::int64_t start;
};

/// Cuts the bytes of a file, from its read position on, at each CR LF pair and at nothing
/// else: a CR or an LF alone, NUL and 1Ah bytes are characters of their line, and the bytes
/// after the last CR LF make a last line. `onLine` returns false to stop.
class LineCutter {
 public:
  /// The loader's blocks are 4096 bytes; it reads 32 of them (128 KB) at a time. Lines are carried
  /// over from one read to the next, so the lines do not depend on the size of the reads.
  static constexpr std::size_t loaderReadSize = 32 * 4096;

  /// Cuts `file`, whose read position is `position`, in reads of `readSize` bytes.
  LineCutter(Files& files, Handle file, std::int64_t position,
             std::size_t readSize = loaderReadSize)
      : files_(files),
        file_(file),
        readSize_(readSize),
        firstPosition_(position),
        buffer_(takeBuffer(readSize)) {}
  ~LineCutter() {
    if (readSize_ == loaderReadSize && !spareBuffer()) spareBuffer() = std::move(buffer_);
  }
  LineCutter(const LineCutter&) = delete;
  LineCutter& operator=(const LineCutter&) = delete;

  /// Counts the control characters in every line and line end cut; -1 once a line
  /// was too long to be held (such a line breaks the rules anyway).
  bool countControls = false;
  std::int64_t controlBytes = 0;
  /// With stopAtLongLines the cutting ends as soon as an unfinished line is longer than any
  /// line the rules allow, without reading the rest of it and without giving it to onLine;
  /// stoppedAtLongLine then says so.
  bool stopAtLongLines = false;
  bool stoppedAtLongLine = false;
  /// Sees every byte read, in the order of the file, before the cutting ends, except the runs
  /// of lines that were only counted with countControls and hold no byte above 7Fh: bytes of
  /// 20h to 7Fh, form feeds and CR LF pairs, which do not change what a check of the encoding
  /// finds, as the byte before such a run is always the LF of a CR LF or none.
  std::function<void(std::string_view)> onText;
  /// Lines that ended with CR LF.
  std::int64_t crlfLines = 0;
  std::int64_t bytesRead = 0;

  /// Lines cut so far.
  std::int64_t linesCut = 0;

  template <typename OnLine>
  void run(OnLine onLine) {
    run(onLine, static_cast<NoCounting*>(nullptr));
  }

  /// As run(onLine), but the lines that `counting` does not want to see are only counted, 64
  /// bytes at a time, as long as they follow the rules (at most longestLine characters, no TAB and,
  /// with countControls, no byte below 32 but form feeds and their CR LF); the rest go to
  /// onLine as before. `counting->nextWanted(n)` is the number of the next line onLine must
  /// see after the first n; `counting->counted(k)` takes k lines that were only counted.
  template <typename OnLine, typename Counting>
  void run(OnLine onLine, Counting* counting) {
    std::uint8_t* const buffer = buffer_.get();
    // At the front of the buffer: the unfinished line carried over (at most a line's worth), or
    // with `restOfRead` the bytes of a read that followed a line too long to be held (up to a
    // read's worth), which are cut before anything more is read.
    std::size_t held = 0;
    bool restOfRead = false;
    std::int64_t wanted = 0;
    const auto onlyCounting = [&] {
      if (!counting) return false;
      if (wanted <= linesCut) wanted = counting->nextWanted(linesCut);
      return linesCut + 1 < wanted;
    };
    for (;;) {
      // Only a read that gives nothing ends the file: a read may give fewer bytes than asked.
      const std::size_t got = restOfRead ? 0 : readInto(held);
      const std::size_t end = held + got;
      const bool last = !restOfRead && got == 0;
      restOfRead = false;
      const std::int64_t bufferStart = firstPosition_ + bytesRead - static_cast<std::int64_t>(end);
      std::size_t start = 0;        // where the next line starts
      std::size_t tabAt = 0;        // the next TAB at or after `start`, or tabsKnownTo
      std::size_t tabsKnownTo = 0;  // where the search for it ended
      bool stopped = false;
      std::size_t countFrom = 0;  // counting alone may go on once `start` reaches this
      for (;;) {
        if (start >= countFrom && onlyCounting()) {
          std::int64_t lines = linesCut;
          cutting::CountStop stop;
          showText(bufferStart, start);
          const std::size_t from = start;
          start = cutting::countLines(countControls, buffer, start, end, lines, wanted, stop);
          countFrom = stop.stoppedAt;
          if (countControls && !stop.aboveAscii && start > from) skipText(bufferStart, start);
          if (lines > linesCut) {
            const std::int64_t counted = lines - linesCut;
            counting->counted(counted);
            linesCut = lines;
            crlfLines += counted;
            if (countControls) controlBytes += 2 * counted;
          }
        }
        const std::size_t offset = start;
        bool backToCounting = false;
        const auto visit = [&](std::size_t at) {
          const std::size_t cr = offset + at;
          if (cr + 1 >= end) return false;         // its LF, if any, comes with the next read
          if (!isCrLfAt(buffer, cr)) return true;  // a CR alone is a character of the line
          if (tabAt < start || (tabAt == tabsKnownTo && tabsKnownTo < cr)) {
            // Far enough for the lines of a page, not through a buffer mostly only counted.
            tabsKnownTo = std::min(end, std::max(cr + 1, start + 4096));
            tabAt = findByte(buffer, start, tabsKnownTo, '\t');
          }
          ++crlfLines;
          ++linesCut;
          const CutLine line{text(buffer + start, cr - start),
                             static_cast<std::int64_t>(cr - start), tabAt < cr,
                             bufferStart + static_cast<std::int64_t>(start)};
          if (!onLine(line)) {
            stopped = true;
            return false;
          }
          start = cr + 2;
          if (start >= countFrom && start + 65 <= end && onlyCounting()) {
            backToCounting = true;
            if (countControls) {
              // The 64 bytes that held the CR were counted whole; counting goes on from start.
              const std::size_t counted = std::min(end, offset + (at / 64 + 1) * 64);
              if (start < counted)
                controlBytes -= countControlCharacters(buffer + start, counted - start);
              else
                controlBytes += countControlCharacters(buffer + counted, start - counted);
            }
            return false;
          }
          return true;
        };
        if (countControls) {
          cutting::forEachCr<true>(buffer + offset, end - offset, &controlBytes, visit);
        } else {
          cutting::forEachCr<false>(buffer + offset, end - offset, &controlBytes, visit);
        }
        if (stopped) {
          showText(bufferStart, end);
          return;
        }
        if (!backToCounting) break;
      }
      const std::size_t tail = end - start;
      showText(bufferStart, end);
      if (last) {
        if (tail == 0) return;
        const bool hasTab = findByte(buffer, start, end, '\t') < end;
        ++linesCut;
        onLine(CutLine{text(buffer + start, tail), static_cast<std::int64_t>(tail), hasTab,
                       bufferStart + static_cast<std::int64_t>(start)});
        return;
      }
      const bool endsWithCr = buffer[end - 1] == '\r';
      if (tail - (endsWithCr ? 1 : 0) > longestLine) {
        if (stopAtLongLines) {
          stoppedAtLongLine = true;
          return;
        }
        const std::int64_t lineStart = bufferStart + static_cast<std::int64_t>(start);
        if (!finishLongLine(start, end, lineStart, onLine, held)) return;
        restOfRead = held > 0;
        continue;
      }
      if (countControls) controlBytes -= countControlCharacters(buffer + start, tail);
      std::memmove(buffer, buffer + start, tail);
      held = tail;
    }
  }

 private:
  struct NoCounting {
    std::int64_t nextWanted(std::int64_t) const { return 0; }
    void counted(std::int64_t) {}
  };

  using Buffer = std::unique_ptr<std::uint8_t[]>;

  // The buffer of a finished cutter of the loader's size, for the next one: the window's
  // reloads, one after the other, then take no memory of their own, and the free memory
  // that each one's buffer left behind does not add up. Not zeroed: only the bytes read are
  // looked at, and a short file takes few of its pages.
  static Buffer& spareBuffer() {
    static Buffer spare;
    return spare;
  }
  static Buffer takeBuffer(std::size_t readSize) {
    if (readSize == loaderReadSize && spareBuffer()) return std::move(spareBuffer());
    return std::make_unique_for_overwrite<std::uint8_t[]>(readSize + cutting::shownLength + 1 + 64);
  }

  static std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
  }

  std::size_t readInto(std::size_t offset) {
    const std::size_t got =
        files_.read(file_, std::span<std::uint8_t>(buffer_.get() + offset, readSize_));
    bytesRead += static_cast<std::int64_t>(got);
    return got;
  }

  // Shows onText the bytes of the buffer before `to` that it has not seen yet; the buffer's first
  // byte is at `bufferStart` in the file. Bytes before textSeen_ are never in a later buffer
  // but at its front, carried over.
  void showText(std::int64_t bufferStart, std::size_t to) {
    const std::int64_t upTo = bufferStart + static_cast<std::int64_t>(to);
    if (!onText || upTo <= textSeen_) return;
    const auto from = static_cast<std::size_t>(textSeen_ - bufferStart);
    onText(text(buffer_.get() + from, to - from));
    textSeen_ = upTo;
  }
  // Passes over the bytes of the buffer before `to`, all shown up to where they start.
  void skipText(std::int64_t bufferStart, std::size_t to) {
    textSeen_ = std::max(textSeen_, bufferStart + static_cast<std::int64_t>(to));
  }

  // The unfinished line in [start, end) is already too long for the rules. Only its first
  // bytes, whether it holds a TAB and its length are needed, so the rest of it is scanned
  // without being kept. Afterwards the bytes that follow the line are at the front of the
  // buffer (`held` of them); false when the cutting ends.
  template <typename OnLine>
  bool finishLongLine(std::size_t start, std::size_t end, std::int64_t lineStart, OnLine& onLine,
                      std::size_t& held) {
    std::uint8_t* const buffer = buffer_.get();
    const std::string head(text(buffer + start, cutting::shownLength));
    bool hasTab = findByte(buffer, start, end, '\t') < end;
    bool pendingCr = buffer[end - 1] == '\r';
    auto length = static_cast<std::int64_t>(end - start) - (pendingCr ? 1 : 0);
    controlBytes = -1;  // no longer counted: the line breaks the rules anyway
    countControls = false;
    const auto keepRest = [&](std::size_t from, std::size_t got) {
      std::memmove(buffer, buffer + from, got - from);
      held = got - from;
    };
    for (;;) {
      const std::size_t got = readInto(0);
      if (got == 0) break;
      showText(firstPosition_ + bytesRead - static_cast<std::int64_t>(got), got);
      if (pendingCr && buffer[0] == '\n') {
        ++crlfLines;
        ++linesCut;
        if (!onLine(CutLine{head, length, hasTab, lineStart})) return false;
        keepRest(1, got);
        return true;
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
          ++linesCut;
          if (!onLine(CutLine{head, length + static_cast<std::int64_t>(cr), hasTab, lineStart}))
            return false;
          keepRest(cr + 2, got);
          return true;
        }
        searchFrom = cr + 1;
      }
      const std::size_t taken = got - (pendingCr ? 1 : 0);
      hasTab = hasTab || findByte(buffer, 0, taken, '\t') < taken;
      length += static_cast<std::int64_t>(taken);
    }
    ++linesCut;
    onLine(CutLine{head, length + (pendingCr ? 1 : 0), hasTab, lineStart});
    return false;
  }

  Files& files_;
  Handle file_;
  std::size_t readSize_;
  std::int64_t firstPosition_;
  Buffer buffer_;
  std::int64_t textSeen_ = firstPosition_;  // onText has seen the file up to here
};

}  // namespace qv
