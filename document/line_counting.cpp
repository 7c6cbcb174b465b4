/*
 * Picks the vector kernel that counts lines and hands the work to it through a function pointer.
 * The search goes from the widest kernel down and takes the first that both the build and the
 * processor support. When none qualifies, a function that counts nothing takes its place, so
 * countLines has a pointer to call in either case. The functions that are given a kernel bypass
 * this choice.
 */
#include "document/line_counting.h"

#include <initializer_list>

#include "platform/text/processor.h"

namespace qv::cutting {

namespace {

LineCounter counterOf(CountingKernel kernel, bool controls) {
  switch (kernel) {
    case CountingKernel::sse2:
      return sse2Counter(controls);
    case CountingKernel::avx2:
      return avx2Counter(controls);
    case CountingKernel::avx512:
      return avx512Counter(controls);
  }
  return nullptr;
}

// Counts nothing: the lines go to the line-by-line cutting (a build without SSE2).
std::size_t countingNothing(const std::uint8_t*, std::size_t start, std::size_t, std::int64_t&,
                            std::int64_t, CountStop& stop) {
  // No byte was passed over, so the caller has to cut a line itself before asking again can get
  // any further.
  stop.stoppedAt = start;
  stop.aboveAscii = false;
  return start;
}

LineCounter widestCounter(bool controls) {
  for (const auto kernel : {CountingKernel::avx512, CountingKernel::avx2, CountingKernel::sse2})
    if (kernelRuns(kernel)) return counterOf(kernel, controls);
  return &countingNothing;
}

}  // namespace

bool kernelRuns(CountingKernel kernel) {
  // A null counter means the build lacks this kernel, whatever the processor could run.
  if (counterOf(kernel, false) == nullptr) return false;
  switch (kernel) {
    case CountingKernel::sse2:
      return text::processorRuns(text::VectorKernel::sse2);
    case CountingKernel::avx2:
      return text::processorRuns(text::VectorKernel::avx2);
    case CountingKernel::avx512:
      return text::processorRuns(text::VectorKernel::avx512);
  }
  return false;
}

std::size_t countLines(bool controls, const std::uint8_t* data, std::size_t start, std::size_t end,
                       std::int64_t& lines, std::int64_t wanted, CountStop& stop) {
  // Chosen on the first call and kept, so later calls cost no new look at the processor.
  static const LineCounter withControls = widestCounter(true);
  static const LineCounter withoutControls = widestCounter(false);
  return (controls ? withControls : withoutControls)(data, start, end, lines, wanted, stop);
}

std::size_t countLinesWith(CountingKernel kernel, bool controls, const std::uint8_t* data,
                           std::size_t start, std::size_t end, std::int64_t& lines,
                           std::int64_t wanted, CountStop& stop) {
  // The pointer is called as it comes, so kernelRuns must hold for this kernel.
  return counterOf(kernel, controls)(data, start, end, lines, wanted, stop);
}

ChunkMasks chunkMasksWith(CountingKernel kernel, const std::uint8_t* at) {
  switch (kernel) {
    case CountingKernel::sse2:
      return sse2Masks()(at);
    case CountingKernel::avx2:
      return avx2Masks()(at);
    case CountingKernel::avx512:
      return avx512Masks()(at);
  }
  // Reached only with a value outside the three enumerators.
  return chunkMasksOneByOne(at);
}

}  // namespace qv::cutting
