// Upper case as the program has it everywhere: only a-z have capitals.
#include "platform/text/ascii_case.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AsciiCase, OnlyTheAsciiLettersChangeCase) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = static_cast<char>(byte);
    const bool small = byte >= 'a' && byte <= 'z';
    const bool capital = byte >= 'A' && byte <= 'Z';
    EXPECT_EQ(upperAscii(c), small ? static_cast<char>(byte - 32) : c) << byte;
    EXPECT_EQ(lowerAscii(c), capital ? static_cast<char>(byte + 32) : c) << byte;
    EXPECT_EQ(upperAscii(static_cast<std::uint8_t>(byte)),
              static_cast<std::uint8_t>(upperAscii(c)));
    EXPECT_EQ(isAsciiLetter(c), small || capital) << byte;
  }
}

TEST(AsciiCase, TextsCompareWithoutRegardToCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"GUIDE.QVF", "guide.qvf", true},
      {"Guide.Bat", "gUIDE.bAT", true},
      {"", "", true},
      {"GUIDE", "GUIDE.", false},
      {"[", "{", false},  // 5Bh and 7Bh differ by 20h too, but are no letters
      {"@", "`", false},
      {"\x82", "\x90", false},  // é and É of code page 437 are different characters
      {"r\xC3\xA9sum\xC3\xA9", "R\xC3\xA9SUM\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalWithoutCase(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(upperCase(c.a) == upperCase(c.b), c.equal) << c.a << " " << c.b;
  }
  EXPECT_EQ(upperCase("notes v2.qvf"), "NOTES V2.QVF");
}

}  // namespace
}  // namespace qv
