#pragma once

// The CR LF pair, the line end of the window's lines: where the loader, the window reload,
// the skip of Files and the search cut a text file (a CR or an LF alone is a character of its
// line). isCrLfAt is the definition; the counting and the searches below are its fast forms,
// tested against it.

#include <cstddef>
#include <cstdint>

#include "platform/text/byte_scan.h"

namespace qv {

/// True when a CR LF pair starts at data[i]: data[i] is a CR and data[i + 1] an LF.
constexpr bool isCrLfAt(const std::uint8_t* data, std::size_t i) {
  return data[i] == '\r' && data[i + 1] == '\n';
}

/// The CR bytes of data[0, length), and how many of them an LF follows; the byte at
/// data[length] is read as the one after the last. Sixteen bytes at a time with SSE2, else
/// eight in a word.
struct CrLfCount {
  std::int64_t crs = 0;
  std::int64_t pairs = 0;
};
inline CrLfCount countCrLf(const std::uint8_t* data, std::size_t length) {
  CrLfCount count;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (i + 16 <= length) {
    __m128i crCounters = _mm_setzero_si128();
    __m128i pairCounters = _mm_setzero_si128();
    const std::size_t stop = std::min(length & ~std::size_t{15}, i + 255 * 16);
    for (; i < stop; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
      const __m128i isCr = _mm_cmpeq_epi8(bytes, cr);
      crCounters = _mm_sub_epi8(crCounters, isCr);
      pairCounters = _mm_sub_epi8(pairCounters, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf)));
    }
    count.crs += sumOfLanes(crCounters);
    count.pairs += sumOfLanes(pairCounters);
  }
#else
  constexpr std::uint64_t crs8 = 0x0D0D0D0D0D0D0D0DULL;
  constexpr std::uint64_t lfs8 = 0x0A0A0A0A0A0A0A0AULL;
  while (length - i >= 8) {
    std::uint64_t crCounters = 0;
    std::uint64_t pairCounters = 0;
    for (int round = 0; round < 255 && length - i >= 8; ++round, i += 8) {
      const std::uint64_t isCr = zeroBytes(load8(data + i) ^ crs8) >> 7;
      crCounters += isCr;
      pairCounters += isCr & (zeroBytes(load8(data + i + 1) ^ lfs8) >> 7);
    }
    count.crs += static_cast<std::int64_t>(sumOfBytes(crCounters));
    count.pairs += static_cast<std::int64_t>(sumOfBytes(pairCounters));
  }
#endif
  for (; i < length; ++i) {
    const bool isCr = data[i] == '\r';
    count.crs += isCr;
    count.pairs += isCr && data[i + 1] == '\n';
  }
  return count;
}

/// Where the CR of the first CR LF pair whose CR lies in data[from, to) stands, or `to` when
/// there is none. Reads data[to].
inline std::size_t findCrLf(const std::uint8_t* data, std::size_t from, std::size_t to) {
  for (std::size_t at = from;; ++at) {
    at = findByte(data, at, to, '\r');
    if (at == to || data[at + 1] == '\n') return at;
  }
}

/// Where the CR of the last CR LF pair whose CR lies in data[from, to) stands, or `to` when
/// there is none. Reads data[to].
inline std::size_t findLastCrLf(const std::uint8_t* data, std::size_t from, std::size_t to) {
  for (std::size_t at = to; at > from;) {
    --at;
    if (isCrLfAt(data, at)) return at;
  }
  return to;
}

}  // namespace qv
