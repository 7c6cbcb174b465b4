/*
 * Chooses, on the first scan, the scanner that later scanRare calls share. The plain scan here is
 * the fallback when no kernel can run, and it also finishes the tail of under 64 bytes for the
 * kernels' common loop.
 */
#include "platform/text/rare_byte_scan.h"

#include <initializer_list>

#include "platform/text/ascii_case.h"

namespace qv::text {

namespace {

RareScanner scannerOf(VectorKernel kernel) {
  switch (kernel) {
    case VectorKernel::sse2:
      return sse2RareScanner();
    case VectorKernel::avx2:
      return avx2RareScanner();
    case VectorKernel::avx512:
      return avx512RareScanner();
  }
  return nullptr;
}

RareScanner widestScanner() {
  for (const auto kernel : {VectorKernel::avx512, VectorKernel::avx2, VectorKernel::sse2})
    if (scannerOf(kernel) && processorRuns(kernel)) return scannerOf(kernel);
  return &scanRarePlain;
}

}  // namespace

RareByte::RareByte(std::uint8_t byte) {
  // A small letter is its capital with 20h set.
  fold = isAsciiLetter(static_cast<char>(byte)) ? 0x20 : 0;
  // For 'A' (41h) or 'a' this is 61h, and 41h | 20h gives 61h too; with fold 0 only the byte
  // itself matches.
  wanted = lowerAscii(byte);
}

RareStop scanRare(const RareByte& rare, const std::uint8_t* data, std::size_t from,
                  std::size_t end) {
  static const RareScanner widest = widestScanner();
  return widest(rare, data, from, end);
}

RareStop scanRareWith(VectorKernel kernel, const RareByte& rare, const std::uint8_t* data,
                      std::size_t from, std::size_t end) {
  return scannerOf(kernel)(rare, data, from, end);
}

RareStop scanRarePlain(const RareByte& rare, const std::uint8_t* data, std::size_t from,
                       std::size_t end) {
  std::int64_t pairs = 0;
  for (std::size_t i = from; i < end; ++i) {
    // Tested before the pair is counted, so a CR that is itself the byte looked for stays out of
    // `pairs`.
    if (rare.matches(data[i])) return RareStop{i, pairs};
    pairs += data[i] == '\r' && data[i + 1] == '\n';
  }
  return RareStop{end, pairs};
}

}  // namespace qv::text
