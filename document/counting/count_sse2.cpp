// The SSE2 kernel of the line counting (every x86-64 processor has SSE2).

#include "document/line_counting.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::cutting {

#if defined(__SSE2__)
namespace {

// Builds the same kind of 64-byte masks from four 16-byte registers, and counts bits by arithmetic
// alone. Both go into countLinesBy as a template argument, or the mask function is handed out by
// itself. Without SSE2 the getters return null.
struct Sse2 {
  static std::uint64_t bitsOf(__m128i v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v)));
  }
  static ChunkMasks masks(const std::uint8_t* at) {
    const __m128i formFeeds = _mm_set1_epi8(static_cast<char>(formFeed));
    const __m128i lastControl = _mm_set1_epi8(static_cast<char>(firstPrintable - 1));
    ChunkMasks m{0, 0, 0, 0};
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      // The last part reads up to at[64], one byte past the chunk, to pair a CR in byte 63.
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part + 1));
      const __m128i cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
      const __m128i lf = _mm_cmpeq_epi8(next, _mm_set1_epi8('\n'));
      const __m128i tab = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
      // The minimum equals the byte only when the byte is at most lastControl. This compares
      // unsigned, whereas SSE2's own less-than is signed and would take bytes from 80h up for
      // controls.
      const __m128i control =
          _mm_andnot_si128(_mm_cmpeq_epi8(bytes, formFeeds),
                           _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes));
      const int shift = 16 * part;
      m.pairs |= bitsOf(_mm_and_si128(cr, lf)) << shift;
      m.tabs |= bitsOf(tab) << shift;
      m.controls |= bitsOf(control) << shift;
      m.high |= bitsOf(bytes) << shift;
    }
    return m;
  }
  // Without the POPCNT instruction, which this kernel does not assume.
  static int bits(std::uint64_t x) {
    // Each bit pair becomes its own count: 7 (binary 111) becomes 6 (01 10), which the next line
    // adds up to 3.
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    // The product gathers all eight byte counts in the top byte; their sum is at most 64, so it
    // cannot overflow.
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
  }
};

}  // namespace

LineCounter sse2Counter(bool controls) {
  return controls ? &countLinesBy<true, Sse2> : &countLinesBy<false, Sse2>;
}
MaskKernel sse2Masks() {
  return &Sse2::masks;
}
#else
LineCounter sse2Counter(bool) {
  return nullptr;
}
MaskKernel sse2Masks() {
  return nullptr;
}
#endif

}  // namespace qv::cutting
