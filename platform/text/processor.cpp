#include "platform/text/processor.h"

#include <cstdint>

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

struct Leaf {
  std::uint32_t a = 0, b = 0, c = 0, d = 0;
};

Leaf cpuid(std::uint32_t leaf, std::uint32_t subleaf = 0) {
  Leaf r;
  __asm__("cpuid" : "=a"(r.a), "=b"(r.b), "=c"(r.c), "=d"(r.d) : "a"(leaf), "c"(subleaf));
  return r;
}

// The processor's own answer, asked once, when a kernel is first chosen: the bits of CPUID
// leaves 1 and 7, and (XGETBV) whether the operating system saves the wide registers. The
// compiler's __builtin_cpu_supports would answer the same, but its library asks the processor
// for every feature it knows in a constructor that runs at the start of every run, the reader
// and --version too, and in a virtual machine each question is a trip to the hypervisor.
Features askedFeatures() {
  Features f;
  const std::uint32_t highest = cpuid(0).a;
  if (highest < 1) return f;
  const Leaf one = cpuid(1);
  f.sse2 = (one.d & (1u << 26)) != 0;
  f.popcnt = (one.c & (1u << 23)) != 0;
  std::uint64_t saved = 0;          // XCR0: the register states the operating system saves
  if ((one.c & (1u << 27)) != 0) {  // OSXSAVE
    std::uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    saved = (std::uint64_t{high} << 32) | low;
  }
  const bool wide = (one.c & (1u << 28)) != 0 && (saved & 0x6) == 0x6;  // AVX; XMM and YMM
  const bool widest = wide && (saved & 0xE0) == 0xE0;                   // opmask and all of ZMM
  if (highest < 7) return f;
  const Leaf seven = cpuid(7, 0);
  f.avx2 = wide && (seven.b & (1u << 5)) != 0;
  f.avx512f = widest && (seven.b & (1u << 16)) != 0;
  f.avx512bw = widest && (seven.b & (1u << 30)) != 0;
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
