#pragma once

// The search's scan of a text: the next place of one byte of the search text (a letter in
// either case), with the CR LF pairs before it counted in the same pass, 64 bytes at a time.
// The loop is written once (scanRareBy) over a kernel that gives the masks of 64 bytes; the
// kernels for SSE2, AVX2 and AVX-512 BW are each compiled for their own instruction set in a
// file of their own (platform/text/scanning/), and the widest one that the processor runs is
// taken, once. scanRarePlain is the definition they are tested against.

#include <cstddef>
#include <cstdint>

#include "platform/text/processor.h"

namespace qv::text {

/// The byte looked for: a letter in both of its cases, any other byte as it is.
struct RareByte {
  explicit RareByte(std::uint8_t byte);
  std::uint8_t fold;    ///< 20h for a letter (a small letter is its capital with 20h set)
  std::uint8_t wanted;  ///< the byte with `fold` set
  bool matches(std::uint8_t b) const { return (b | fold) == wanted; }
};

/// Where a scan stopped: the first place of the byte (or the end of the bytes scanned), and
/// the CR LF pairs whose CR lies before it.
struct RareStop {
  std::size_t at;
  std::int64_t pairs;
};

/// Scans data[from, end) for the byte and counts the pairs before where it stops. A CR at
/// data[end - 1] is a pair when data[end] is an LF: data[end] is read.
RareStop scanRare(const RareByte& rare, const std::uint8_t* data, std::size_t from,
                  std::size_t end);
/// The same with a given kernel, which must run here (for the tests).
RareStop scanRareWith(VectorKernel kernel, const RareByte& rare, const std::uint8_t* data,
                      std::size_t from, std::size_t end);
/// The same, one byte at a time: the definition.
RareStop scanRarePlain(const RareByte& rare, const std::uint8_t* data, std::size_t from,
                       std::size_t end);

/// The masks of 64 bytes that a kernel gives: bit i stands for byte i.
struct RareMasks {
  std::uint64_t rare;
  std::uint64_t pairs;  ///< a CR followed by an LF (the byte after the 64 included)
};

using RareScanner = RareStop (*)(const RareByte&, const std::uint8_t*, std::size_t, std::size_t);

/// The loop of every kernel: `Kernel::masks(rare, at)` gives the masks of at[0, 64) (reading
/// at[64]), `Kernel::bits(x)` the set bits of a word. Each kernel file instantiates it in an
/// unnamed namespace, so no code of one instruction set is shared with another.
template <typename Kernel>
inline RareStop scanRareBy(const RareByte& rare, const std::uint8_t* data, std::size_t from,
                           std::size_t end) {
  std::int64_t pairs = 0;
  std::size_t base = from;
  for (; base + 64 <= end; base += 64) {
    const RareMasks m = Kernel::masks(rare, data + base);
    if (m.rare != 0) {
      const int first = __builtin_ctzll(m.rare);
      const std::uint64_t before = (std::uint64_t{1} << first) - 1;
      return RareStop{base + static_cast<std::size_t>(first),
                      pairs + Kernel::bits(m.pairs & before)};
    }
    pairs += Kernel::bits(m.pairs);
  }
  const RareStop rest = scanRarePlain(rare, data, base, end);
  return RareStop{rest.at, pairs + rest.pairs};
}

// The kernels' entry points (platform/text/scanning/*.cpp); null where the build lacks one.
RareScanner sse2RareScanner();
RareScanner avx2RareScanner();
RareScanner avx512RareScanner();

}  // namespace qv::text
