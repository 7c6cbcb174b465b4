#pragma once

#include <cstdint>

namespace qv::test {

/// The character that one byte stands for in a code set, as glibc's iconv reads it: the oracle
/// that the program's own tables are checked against. 0 when the set has no character there,
/// or iconv does not know the set.
char32_t characterOfByte(const char* codeset, std::uint8_t byte);

}  // namespace qv::test
