#pragma once

// Primitives for scanning large byte buffers quickly: eight bytes at a time in a 64-bit word
// (SWAR), sixteen at a time with SSE2 where the compiler targets it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

/// 0x80 in every byte of x that is zero, 0 in the others (no false hits).
inline std::uint64_t zeroBytes(std::uint64_t x) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((x & low7) + low7) | x | low7);
}

/// The eight bytes at `at` as one word, in memory order, at any alignment.
inline std::uint64_t load8(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

/// The sum of the eight bytes of a word of byte counters (each below 256).
inline std::size_t sumOfBytes(std::uint64_t counters) {
  constexpr std::uint64_t evenBytes = 0x00FF00FF00FF00FFULL;
  const std::uint64_t pairs = (counters & evenBytes) + ((counters >> 8) & evenBytes);
  return static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
}

/// Index of the first byte `value` in data[from, end), or `end` when there is none.
inline std::size_t findByte(const std::uint8_t* data, std::size_t from, std::size_t end,
                            std::uint8_t value) {
  const void* at = std::memchr(data + from, value, end - from);
  return at ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - data) : end;
}

#if defined(__SSE2__)
/// The sum of the sixteen lanes of a vector of byte counters (each below 256).
inline std::int64_t sumOfLanes(__m128i counters) {
  const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
  return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}

/// Bit i set where byte i of `bytes` equals `value`.
inline std::uint32_t equalMask(__m128i bytes, std::uint8_t value) {
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)))));
}
#endif

/// How many bytes of data[0, length) equal `value`. With SSE2, sixteen at a time: each
/// compare gives -1 per match, and the byte counters are summed before they can overflow.
inline std::int64_t countByte(const std::uint8_t* data, std::size_t length, std::uint8_t value) {
  std::int64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  while (i + 16 <= length) {
    __m128i counters = _mm_setzero_si128();
    const std::size_t stop = std::min(length & ~std::size_t{15}, i + 255 * 16);
    for (; i < stop; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, wanted));
    }
    count += sumOfLanes(counters);
  }
#endif
  for (; i < length; ++i)
    count += data[i] == value;
  return count;
}

/// How many bytes at the start of data[0, length) are below 80h and not `stop`: the length of
/// the ASCII text before the first byte that needs a closer look. With SSE2, 64 bytes at a time.
inline std::size_t asciiPrefixWithout(const std::uint8_t* data, std::size_t length,
                                      std::uint8_t stop) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i stops = _mm_set1_epi8(static_cast<char>(stop));
  for (; i + 64 <= length; i += 64) {
    const auto* at = reinterpret_cast<const __m128i*>(data + i);
    const __m128i a = _mm_loadu_si128(at);
    const __m128i b = _mm_loadu_si128(at + 1);
    const __m128i c = _mm_loadu_si128(at + 2);
    const __m128i d = _mm_loadu_si128(at + 3);
    const __m128i high = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    const __m128i stopped =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, stops), _mm_cmpeq_epi8(b, stops)),
                     _mm_or_si128(_mm_cmpeq_epi8(c, stops), _mm_cmpeq_epi8(d, stops)));
    if (_mm_movemask_epi8(_mm_or_si128(high, stopped)) != 0) break;
  }
#endif
  constexpr std::uint64_t highBits = 0x8080808080808080ULL;
  const std::uint64_t stopBytes = 0x0101010101010101ULL * stop;
  for (; i + 8 <= length; i += 8) {
    const std::uint64_t word = load8(data + i);
    if (((word & highBits) | zeroBytes(word ^ stopBytes)) != 0) break;
  }
  while (i < length && data[i] < 0x80 && data[i] != stop)
    ++i;
  return i;
}

}  // namespace qv
