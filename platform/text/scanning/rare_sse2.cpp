// The SSE2 kernel of the search's scan (every x86-64 processor has SSE2).

#include "platform/text/rare_byte_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::text {

#if defined(__SSE2__)
namespace {

struct Sse2 {
  static RareMasks masks(const RareByte& rare, const std::uint8_t* at) {
    const __m128i fold = _mm_set1_epi8(static_cast<char>(rare.fold));
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(rare.wanted));
    // Widened to 64 bits before the shifts below, which reach 48 places, too far for an int.
    const auto bitsOf = [](__m128i v) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v)));
    };
    RareMasks m{0, 0};
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      // Each lane holds the byte after the same lane of `bytes`; the last part reads at[64], so a
      // CR at at[63] still finds its LF.
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part + 1));
      const __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(bytes, fold), wanted);
      const __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                         _mm_cmpeq_epi8(next, _mm_set1_epi8('\n')));
      // A hit in lane 5 of part 2 becomes bit 37, for at[37].
      m.rare |= bitsOf(hit) << (16 * part);
      m.pairs |= bitsOf(pair) << (16 * part);
    }
    return m;
  }
  // Without the POPCNT instruction, which this kernel does not assume.
  static std::int64_t bits(std::uint64_t x) {
    // Each two bits become their own count: 11b gives 3 - 1 = 2.
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    // The product sums the eight byte counts in the top byte, where at most 64 fits.
    return static_cast<std::int64_t>((x * 0x0101010101010101ULL) >> 56);
  }
};

}  // namespace

RareScanner sse2RareScanner() {
  return &scanRareBy<Sse2>;
}
#else
RareScanner sse2RareScanner() {
  return nullptr;
}
#endif

}  // namespace qv::text
