// The AVX-512 kernel of the line counting: 64 bytes in one register, each compare a 64-bit
// mask. This file alone is compiled for AVX-512 BW (with POPCNT), and its code runs only
// where the processor has them.

#include "document/line_counting.h"

#if defined(__AVX512BW__)
#include <immintrin.h>
#endif

namespace qv::cutting {

#if defined(__AVX512BW__)
namespace {

struct Avx512 {
  static ChunkMasks masks(const std::uint8_t* at) {
    const __m512i bytes = _mm512_loadu_si512(at);
    const __m512i next = _mm512_loadu_si512(at + 1);
    const std::uint64_t cr = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r'));
    const std::uint64_t lf = _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8('\n'));
    const __mmask64 below =
        _mm512_cmplt_epu8_mask(bytes, _mm512_set1_epi8(static_cast<char>(firstPrintable)));
    const std::uint64_t controls =
        _mm512_mask_cmpneq_epi8_mask(below, bytes, _mm512_set1_epi8(static_cast<char>(formFeed)));
    return ChunkMasks{cr & lf, _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\t')), controls,
                      _mm512_movepi8_mask(bytes)};
  }
  static int bits(std::uint64_t x) { return __builtin_popcountll(x); }
};

}  // namespace

LineCounter avx512Counter(bool controls) {
  return controls ? &countLinesBy<true, Avx512> : &countLinesBy<false, Avx512>;
}
MaskKernel avx512Masks() {
  return &Avx512::masks;
}
#else
LineCounter avx512Counter(bool) {
  return nullptr;
}
MaskKernel avx512Masks() {
  return nullptr;
}
#endif

}  // namespace qv::cutting
