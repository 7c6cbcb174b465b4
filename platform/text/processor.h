#pragma once

// Which of the wide instruction sets the processor runs, for the byte kernels that are
// compiled for each one in a file of their own and chosen at run time.

namespace qv::text {

/// The instruction sets of the wide kernels, narrowest first.
enum class VectorKernel { sse2, avx2, avx512 };

/// True when this processor (and its operating system) runs the instruction set (with POPCNT
/// for the two wide ones).
bool processorRuns(VectorKernel kernel);

}  // namespace qv::text
