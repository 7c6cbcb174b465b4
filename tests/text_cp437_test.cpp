#include "platform/text/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/iconv_oracle.h"

namespace qv {
namespace {

// glibc's own CP437 converter is the oracle for the upper half.
char32_t iconvCp437(std::uint8_t byte) {
  return test::characterOfByte("CP437", byte);
}

TEST(Cp437, UpperHalfMatchesIconv) {
  ASSERT_NE(iconvCp437(0xC9), 0u) << "glibc has no CP437 converter";
  for (int byte = 128; byte < 256; ++byte)
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(byte)),
              iconvCp437(static_cast<std::uint8_t>(byte)))
        << "byte " << byte;
}

TEST(Cp437, PrintableAsciiStandsForItself) {
  for (int byte = 32; byte < 127; ++byte)
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(byte)), static_cast<char32_t>(byte));
}

TEST(Cp437, ControlBytesShowTheirGraphicForms) {
  struct Case {
    std::uint8_t byte;
    char32_t codePoint;
  };
  const Case cases[] = {{0, U' '},  {1, U'☺'},  {2, U'☻'},  {3, U'♥'},  {7, U'•'},  {10, U'◙'},
                        {13, U'♪'}, {26, U'→'}, {27, U'←'}, {31, U'▼'}, {127, U'⌂'}};
  for (const Case& c : cases)
    EXPECT_EQ(cp437ToUnicode(c.byte), c.codePoint) << "byte " << int{c.byte};
}

TEST(Cp437, NoByteShowsAsAControlCharacterAndGlyphsAreDistinct) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t cp = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "byte " << byte;
    seen.insert(cp);
  }
  EXPECT_EQ(seen.size(), 255u);  // only 0 and 32 share the blank
}

TEST(Cp437, BoxCharactersOfTheTitle) {
  EXPECT_EQ(cp437ToUnicode(0xC9), U'╔');
  EXPECT_EQ(cp437ToUnicode(0xCD), U'═');
  EXPECT_EQ(cp437ToUnicode(0xBB), U'╗');
  EXPECT_EQ(cp437ToUnicode(0xBA), U'║');
  EXPECT_EQ(cp437ToUnicode(0xC8), U'╚');
  EXPECT_EQ(cp437ToUnicode(0xBC), U'╝');
}

TEST(Cp437, TypedCharactersComeBackAsTheirBytes) {
  for (int byte = 128; byte < 256; ++byte)
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
  EXPECT_EQ(unicodeToCp437(U'a'), 'a');
  EXPECT_EQ(unicodeToCp437(U'\x13'), 0x13);  // Ctrl+S stays a control character
  EXPECT_EQ(unicodeToCp437(U'€'), 0);
}

TEST(Cp437, FileNamesBetweenUtf8AndTheCodePage) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"notes.txt", "notes.txt"},
      {"r\u00e9sum\u00e9.txt", "r\x82sum\x82.txt"},  // é is 82h
      {"\u00bd \u2500.txt", "\xab \xc4.txt"},        // ½ AB, ─ C4
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nameInCp437(c.utf8), c.cp437) << c.utf8;
    EXPECT_EQ(nameInUtf8(c.cp437), c.utf8) << c.utf8;
    EXPECT_TRUE(isUtf8(c.utf8));
  }
  EXPECT_EQ(nameInCp437("euro \u20ac.txt"), "euro ?.txt");  // not in the code page
  EXPECT_EQ(nameInCp437("caf\xe9.txt"), "caf\xe9.txt");     // not UTF-8: the bytes stay
  for (const char* bad : {"caf\xe9", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf5\x80\x80\x80"})
    EXPECT_FALSE(isUtf8(bad)) << bad;
}

// glibc's converter is the oracle: every character that it turns into a code page 437 byte
// becomes that byte, and every one it refuses becomes "?". (Its //TRANSLIT form is not exact:
// it writes "--" for a dash and straight quotes for curly ones.)
TEST(Utf8ToCp437, AgreesWithIconvForEveryCodePoint) {
  iconv_t cd = iconv_open("CP437", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc has no CP437 converter";
  int converted = 0;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string in;
    appendUtf8(in, c);
    char out[8];
    char* inPtr = in.data();
    char* outPtr = out;
    std::size_t inLeft = in.size();
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    const std::size_t written = sizeof out - outLeft;
    if (ok && written == 0) continue;  // the tag characters E0000h-E007Fh, which it drops
    std::string mine;
    utf8ToCp437(in, mine);
    const std::string expected = ok ? std::string(out, written) : "?";
    ASSERT_EQ(mine, expected) << std::hex << static_cast<std::uint32_t>(c);
    converted += ok;
  }
  iconv_close(cd);
  EXPECT_EQ(converted, 128);
}

TEST(Utf8ToCp437, BrokenFormsBecomeQuestionMarks) {
  std::string out;
  utf8ToCp437(
      "a\xC3"
      "b\xE2\x94"
      "c\xFF\xC3\xA9",
      out);
  EXPECT_EQ(out, "a?b??c?\x82");
  // A lead byte of F5 to F7 leads no form: it and each byte after it are one "?" each.
  out.clear();
  utf8ToCp437("\xF5\x80\x80\x80|\xF7\xBF\xBF\xBF", out);
  EXPECT_EQ(out, "????|????");
}

TEST(Cp437, VisibleTextEscapesEveryControlCharacterAndKeepsUtf8) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"GUIDE.QVF", "GUIDE.QVF"},
      {"r\u00e9sum\u00e9 \u2500", "r\u00e9sum\u00e9 \u2500"},  // UTF-8 stays
      {"\x1b]0;owned\x07", "\\e]0;owned\\a"},
      {"a\nb\rc\td\be\vf\fg", "a\\nb\\rc\\td\\be\\vf\\fg"},
      {std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f"},
      {"\x9b"
       "2J",
       "\\x9b2J"},  // a CSI byte alone
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},          // a CSI in UTF-8
      {"caf\xe9", "caf\\xe9"},   // not UTF-8
      {"\xc4\x80", "\xc4\x80"},  // U+0100: its second byte is no control
  };
  for (const Case& c : cases)
    EXPECT_EQ(visibleText(c.text), c.shown) << c.text;
  EXPECT_EQ(cp437Glyphs(std::string("\x1b[2J\x07\n\x7f\x82\0", 9)),
            "\u2190[2J\u2022\u25d9\u2302\u00e9 ");
}

}  // namespace
}  // namespace qv
