/*
 * Converts one byte to UTF-32LE with a converter opened and closed within the call, and gives 0
 * for each failure.
 */
#include "tests/support/iconv_oracle.h"

#include <iconv.h>

#include <cstddef>

namespace qv::test {

char32_t characterOfByte(const char* codeset, std::uint8_t byte) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would fill `out`
  // before the character.
  iconv_t converter = iconv_open("UTF-32LE", codeset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
  char in = static_cast<char>(byte);
  unsigned char out[4] = {};
  char* inAt = &in;
  char* outAt = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  const std::size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  iconv_close(converter);
  // A byte that gives no character by itself, such as a shift code, leaves outLeft at 4.
  if (done == static_cast<std::size_t>(-1) || outLeft != 0) return 0;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

}  // namespace qv::test
