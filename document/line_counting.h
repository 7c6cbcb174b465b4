#pragma once

// Counting the lines of a text file that need nothing but counting, 64 bytes at a time. The
// loop is written once (countLinesBy) over a kernel that gives the masks of 64 bytes; the
// kernels for SSE2, AVX2 and AVX-512 are each compiled for their own instruction set in a file
// of their own (document/counting/), and the program takes the widest one that the processor
// runs, once, when it first counts. So the program still runs on a processor without AVX2.

#include <cstddef>
#include <cstdint>

#include "platform/text/line_rules.h"

namespace qv::cutting {

/// The CR LF pairs, TABs and other control characters (isControlCharacter) of 64 bytes, and
/// their bytes above 7Fh: bit i stands for byte i.
struct ChunkMasks {
  std::uint64_t pairs;  // a CR followed by an LF (the byte after the 64 included)
  std::uint64_t tabs;
  std::uint64_t controls;  // control characters (CR and LF included)
  std::uint64_t high;      // bytes above 7Fh
};

/// The ways of counting, narrowest first.
enum class CountingKernel { sse2, avx2, avx512 };

/// True when this processor (and its operating system) runs the kernel and the build has it.
bool kernelRuns(CountingKernel kernel);

/// What a count tells besides the lines: where the first line not counted starts (the return
/// value), the end of the 64 bytes that made it stop (or where it stopped for the other
/// reasons), and whether a byte above 7Fh may be among the bytes counted (false: there is none).
struct CountStop {
  std::size_t stoppedAt = 0;
  bool aboveAscii = false;
};

/// Counts lines of data[start, end) 64 bytes at a time, for lines that need nothing but
/// counting: it stops before line `wanted` (numbers go on from `lines`, the lines counted
/// so far), at 64 bytes that hold a TAB or (with `controls`) a control character other than
/// the CR LF ends, at a line longer than longestLine, and 65 bytes before `end`.
/// Returns where the first line not counted starts and fills `stop`. Reads data[end].
/// The widest kernel that runs here does the work.
std::size_t countLines(bool controls, const std::uint8_t* data, std::size_t start, std::size_t end,
                       std::int64_t& lines, std::int64_t wanted, CountStop& stop);
/// The same with a given kernel, which must run here (for the tests).
std::size_t countLinesWith(CountingKernel kernel, bool controls, const std::uint8_t* data,
                           std::size_t start, std::size_t end, std::int64_t& lines,
                           std::int64_t wanted, CountStop& stop);

using LineCounter = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t, std::int64_t&,
                                    std::int64_t, CountStop&);

/// The loop of every kernel. `Kernel::masks(at)` gives the masks of at[0, 64) (reading at[64]),
/// `Kernel::bits(x)` the set bits of a word. Each kernel file instantiates it with a kernel of
/// its own in an unnamed namespace, so no code of one instruction set is shared with another.
/// With `controls` it notes the bytes above 7Fh of the 64 bytes it counts, which costs one OR
/// and spares the check of the encoding a pass of its own over the same bytes.
template <bool controls, typename Kernel>
inline std::size_t countLinesBy(const std::uint8_t* data, std::size_t start, std::size_t end,
                                std::int64_t& lines, std::int64_t wanted, CountStop& stop) {
  std::size_t lineStart = start;
  std::uint64_t carriedLf = 0;  // the LF of a pair whose CR was the last byte of the 64 before
  std::uint64_t high = 0;
  std::size_t base = start;
  for (; base + 65 <= end; base += 64) {
    const ChunkMasks m = Kernel::masks(data + base);
    const std::uint64_t pairs = m.pairs;
    // A TAB is a control character too: with `controls` the check of those finds it.
    if (!controls && m.tabs != 0) break;
    if (controls && (m.controls & ~(pairs | pairs << 1 | carriedLf)) != 0) break;
    if (pairs == 0) {
      if (base + 64 - lineStart > longestLine) break;
      if constexpr (controls) high |= m.high;
      carriedLf = 0;
      continue;
    }
    if (base + static_cast<std::size_t>(__builtin_ctzll(pairs)) - lineStart > longestLine) break;
    if constexpr (controls) high |= m.high;
    const auto count = static_cast<std::int64_t>(Kernel::bits(pairs));
    if (lines + count >= wanted) {  // count up to the wanted line, then stop
      std::uint64_t rest = pairs;
      while (lines + 1 < wanted) {
        const std::size_t cr = base + static_cast<std::size_t>(__builtin_ctzll(rest));
        rest &= rest - 1;
        lineStart = cr + 2;
        ++lines;
      }
      stop.stoppedAt = lineStart;
      stop.aboveAscii = high != 0;
      return lineStart;
    }
    lines += count;
    lineStart = base + 63 - static_cast<std::size_t>(__builtin_clzll(pairs)) + 2;
    carriedLf = pairs >> 63;
  }
  stop.stoppedAt = base + 64;
  stop.aboveAscii = high != 0;
  return lineStart;
}

/// The masks of at[0, 64) by their definition, a byte at a time (reads at[64]): what every
/// kernel's masks must be.
inline ChunkMasks chunkMasksOneByOne(const std::uint8_t* at) {
  ChunkMasks m{0, 0, 0, 0};
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (at[i] == '\r' && at[i + 1] == '\n') m.pairs |= bit;
    if (at[i] == '\t') m.tabs |= bit;
    if (isControlCharacter(at[i])) m.controls |= bit;
    if (at[i] >= 0x80) m.high |= bit;
  }
  return m;
}
/// The masks of at[0, 64) as a kernel gives them, which must run here (for the tests).
ChunkMasks chunkMasksWith(CountingKernel kernel, const std::uint8_t* at);

// The kernels' entry points (document/counting/*.cpp).
using MaskKernel = ChunkMasks (*)(const std::uint8_t*);
LineCounter sse2Counter(bool controls);
LineCounter avx2Counter(bool controls);
LineCounter avx512Counter(bool controls);
MaskKernel sse2Masks();
MaskKernel avx2Masks();
MaskKernel avx512Masks();

}  // namespace qv::cutting
