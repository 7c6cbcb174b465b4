// The AVX2 kernel of the line counting. This file alone is compiled for AVX2 (with POPCNT),
// and its code runs only where the processor has them.

#include "document/line_counting.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace qv::cutting {

#if defined(__AVX2__)
namespace {

// Sorts 64 bytes of text into four 64-bit masks, bit i standing for byte i, using two 32-byte
// halves. The counters plug this kernel into countLinesBy, and the masks can also be had alone.
// Built without AVX2, both getters return null, so their result needs a test before it is called.
struct Avx2 {
  static std::uint64_t bitsOf(__m256i v) {
    // A match in byte 31 makes the int negative; without the unsigned cast, widening would also
    // set bits 32 to 63.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }
  static ChunkMasks masks(const std::uint8_t* at) {
    const __m256i formFeeds = _mm256_set1_epi8(static_cast<char>(formFeed));
    const __m256i lastControl = _mm256_set1_epi8(static_cast<char>(firstPrintable - 1));
    ChunkMasks m{0, 0, 0, 0};
    for (int half = 0; half < 2; ++half) {
      const auto* from = at + 32 * half;
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      // Looks one byte ahead, so a CR in byte 63 still finds its LF; 65 bytes from `at` must
      // therefore be readable.
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1));
      const __m256i cr = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'));
      const __m256i lf = _mm256_cmpeq_epi8(next, _mm256_set1_epi8('\n'));
      const __m256i tab = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\t'));
      const __m256i control =
          _mm256_andnot_si256(_mm256_cmpeq_epi8(bytes, formFeeds),
                              _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, lastControl), bytes));
      const int shift = 32 * half;
      m.pairs |= bitsOf(_mm256_and_si256(cr, lf)) << shift;
      m.tabs |= bitsOf(tab) << shift;
      m.controls |= bitsOf(control) << shift;
      // The top bit of each byte is the answer itself, so no compare is needed.
      m.high |= bitsOf(bytes) << shift;
    }
    return m;
  }
  static int bits(std::uint64_t x) { return __builtin_popcountll(x); }
};

}  // namespace

LineCounter avx2Counter(bool controls) {
  return controls ? &countLinesBy<true, Avx2> : &countLinesBy<false, Avx2>;
}
MaskKernel avx2Masks() {
  return &Avx2::masks;
}
#else
LineCounter avx2Counter(bool) {
  return nullptr;
}
MaskKernel avx2Masks() {
  return nullptr;
}
#endif

}  // namespace qv::cutting
