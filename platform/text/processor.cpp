#include "platform/text/processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

#include <cstdint>
#endif

namespace qv::text {

namespace {

#if defined(__x86_64__) || defined(__i386__)
struct Features {
  bool sse2 = false;
  bool popcnt = false;
  bool avx2 = false;
  bool avx512f = false;
  bool avx512bw = false;
};

// The processor's own answer, asked once, when a kernel is first chosen: the bits of CPUID
// leaves 1 and 7, and (XGETBV) whether the operating system saves the wide registers. The
// compiler's __builtin_cpu_supports would answer the same, but its library asks the processor
// for every feature it knows in a constructor that runs at the start of every run, the reader
// and --version too, and in a virtual machine each question is a trip to the hypervisor.
Features askedFeatures() {
  Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
  f.sse2 = (d & bit_SSE2) != 0;
  f.popcnt = (c & bit_POPCNT) != 0;
  std::uint64_t saved = 0;  // XCR0: the register states the operating system saves
  if ((c & bit_OSXSAVE) != 0) {
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    saved = (std::uint64_t{high} << 32) | low;
  }
  const bool wide = (c & bit_AVX) != 0 && (saved & 0x6) == 0x6;  // XMM and YMM
  const bool widest = wide && (saved & 0xE0) == 0xE0;            // opmask and all of ZMM
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return f;
  f.avx2 = wide && (b & bit_AVX2) != 0;
  f.avx512f = widest && (b & bit_AVX512F) != 0;
  f.avx512bw = widest && (b & bit_AVX512BW) != 0;
  return f;
}
#endif

}  // namespace

bool processorRuns(VectorKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  static const Features f = askedFeatures();
  switch (kernel) {
    case VectorKernel::sse2:
      return f.sse2;
    case VectorKernel::avx2:
      return f.avx2 && f.popcnt;
    case VectorKernel::avx512:
      return f.avx512bw && f.avx512f && f.popcnt;
  }
#else
  (void)kernel;
#endif
  return false;
}

}  // namespace qv::text
