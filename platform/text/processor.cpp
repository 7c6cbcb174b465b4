#include "platform/text/processor.h"

namespace qv::text {

bool processorRuns(VectorKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  // The processor's own answer, which includes whether the operating system saves the wide
  // registers.
  switch (kernel) {
    case VectorKernel::sse2:
      return __builtin_cpu_supports("sse2");
    case VectorKernel::avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case VectorKernel::avx512:
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("popcnt");
  }
#else
  (void)kernel;
#endif
  return false;
}

}  // namespace qv::text
