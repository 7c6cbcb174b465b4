// The AVX2 kernel of the search's scan. This file alone is compiled for AVX2 (with POPCNT),
// and its code runs only where the processor has them.

#include "platform/text/rare_byte_scan.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace qv::text {

#if defined(__AVX2__)
namespace {

struct Avx2 {
  static RareMasks masks(const RareByte& rare, const std::uint8_t* at) {
    const __m256i fold = _mm256_set1_epi8(static_cast<char>(rare.fold));
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(rare.wanted));
    const auto bitsOf = [](__m256i v) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
    };
    RareMasks m{0, 0};
    for (int half = 0; half < 2; ++half) {
      const auto* from = at + 32 * half;
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1));
      const __m256i hit = _mm256_cmpeq_epi8(_mm256_or_si256(bytes, fold), wanted);
      const __m256i pair = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')),
                                            _mm256_cmpeq_epi8(next, _mm256_set1_epi8('\n')));
      m.rare |= bitsOf(hit) << (32 * half);
      m.pairs |= bitsOf(pair) << (32 * half);
    }
    return m;
  }
  static std::int64_t bits(std::uint64_t x) { return __builtin_popcountll(x); }
};

}  // namespace

RareScanner avx2RareScanner() {
  return &scanRareBy<Avx2>;
}
#else
RareScanner avx2RareScanner() {
  return nullptr;
}
#endif

}  // namespace qv::text
