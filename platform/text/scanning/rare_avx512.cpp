// The AVX-512 kernel of the search's scan: 64 bytes in one register, each compare a 64-bit
// mask. This file alone is compiled for AVX-512 BW (with POPCNT), and its code runs only where
// the processor has them.

#include "platform/text/rare_byte_scan.h"

#if defined(__AVX512BW__)
#include <immintrin.h>
#endif

namespace qv::text {

#if defined(__AVX512BW__)
namespace {

struct Avx512 {
  static RareMasks masks(const RareByte& rare, const std::uint8_t* at) {
    const __m512i bytes = _mm512_loadu_si512(at);
    const __m512i next = _mm512_loadu_si512(at + 1);
    const __m512i folded = _mm512_or_si512(bytes, _mm512_set1_epi8(static_cast<char>(rare.fold)));
    const std::uint64_t hit =
        _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8(static_cast<char>(rare.wanted)));
    const std::uint64_t cr = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r'));
    const std::uint64_t lf = _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8('\n'));
    return RareMasks{hit, cr & lf};
  }
  static std::int64_t bits(std::uint64_t x) { return __builtin_popcountll(x); }
};

}  // namespace

RareScanner avx512RareScanner() {
  return &scanRareBy<Avx512>;
}
#else
RareScanner avx512RareScanner() {
  return nullptr;
}
#endif

}  // namespace qv::text
