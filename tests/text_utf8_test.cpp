// The one UTF-8 decoder, with glibc's converter as the oracle.
#include "platform/text/utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/text/cp437.h"

namespace qv {
namespace {

// What glibc makes of some bytes as UTF-8: the code points of a whole conversion, or the
// error that stopped it (EILSEQ for bytes that are not UTF-8, EINVAL for a character cut short).
struct IconvResult {
  int error = 0;
  std::vector<char32_t> codePoints;
};

IconvResult iconvUtf8(const std::string& bytes) {
  static iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = bytes;
  unsigned char out[64] = {};
  char* inPtr = in.data();
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = in.size();
  std::size_t outLeft = sizeof out;
  IconvResult result;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
    result.error = errno;
  for (std::size_t i = 0; i + 4 <= sizeof out - outLeft; i += 4)
    result.codePoints.push_back(
        static_cast<char32_t>(out[i] | out[i + 1] << 8 | out[i + 2] << 16 | out[i + 3] << 24));
  return result;
}

// The decoder's answer in the same form, character after character.
IconvResult mine(const std::string& bytes) {
  IconvResult result;
  for (std::string_view rest = bytes; !rest.empty();) {
    const Utf8Character c = decodeUtf8(rest);
    if (c.kind != Utf8Character::Kind::valid) {
      result.error = c.kind == Utf8Character::Kind::invalid ? EILSEQ : EINVAL;
      return result;
    }
    result.codePoints.push_back(c.codePoint);
    rest.remove_prefix(c.length);
  }
  return result;
}

TEST(Utf8, EachFormAndEachWayOfBeingNoForm) {
  using Kind = Utf8Character::Kind;
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    char32_t codePoint;
    std::size_t length;
  };
  const Case cases[] = {
      {"ASCII", "A!", Kind::valid, U'A', 1},
      {"NUL", std::string(1, '\0'), Kind::valid, 0, 1},
      {"DEL", "\x7F", Kind::valid, 0x7F, 1},
      {"least of two bytes", "\xC2\x80", Kind::valid, 0x80, 2},
      {"most of two bytes", "\xDF\xBF", Kind::valid, 0x7FF, 2},
      {"least of three bytes", "\xE0\xA0\x80", Kind::valid, 0x800, 3},
      {"before the surrogates", "\xED\x9F\xBF", Kind::valid, 0xD7FF, 3},
      {"after the surrogates", "\xEE\x80\x80", Kind::valid, 0xE000, 3},
      {"most of three bytes", "\xEF\xBF\xBF", Kind::valid, 0xFFFF, 3},
      {"least of four bytes", "\xF0\x90\x80\x80", Kind::valid, 0x10000, 4},
      {"the last code point", "\xF4\x8F\xBF\xBF", Kind::valid, 0x10FFFF, 4},
      {"a character, then more", "\xC3\xA9xyz", Kind::valid, 0xE9, 2},
      {"lead C0h (overlong)", "\xC0\xAF", Kind::invalid, 0, 1},
      {"lead C1h (overlong)", "\xC1\xBF", Kind::invalid, 0, 1},
      {"overlong three bytes", "\xE0\x9F\xBF", Kind::invalid, 0, 1},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", Kind::invalid, 0, 1},
      {"first surrogate", "\xED\xA0\x80", Kind::invalid, 0, 1},
      {"last surrogate", "\xED\xBF\xBF", Kind::invalid, 0, 1},
      {"beyond 10FFFFh", "\xF4\x90\x80\x80", Kind::invalid, 0, 1},
      {"lead F5h", "\xF5\x80\x80\x80", Kind::invalid, 0, 1},
      {"lead FFh", "\xFF", Kind::invalid, 0, 1},
      {"a continuation byte alone", "\x80", Kind::invalid, 0, 1},
      {"a broken character", "\xC3\x41", Kind::invalid, 0, 1},
      {"broken in its third byte", "\xE2\x94\x41", Kind::invalid, 0, 1},
      {"cut short after one byte", "\xC3", Kind::truncated, 0, 1},
      {"cut short after three bytes", "\xF0\x9F\x98", Kind::truncated, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Character got = decodeUtf8(c.bytes);
    EXPECT_EQ(got.kind, c.kind) << c.name;
    EXPECT_EQ(got.length, c.length) << c.name;
    if (c.kind == Kind::valid) {
      EXPECT_EQ(got.codePoint, c.codePoint) << c.name;
    }
    EXPECT_EQ(isUtf8(c.bytes), c.kind == Kind::valid) << c.name;
  }
}

// Every sequence of one and two bytes, and three- and four-byte sequences over every lead
// byte with continuation bytes at each edge of their ranges: the decoder takes what glibc
// takes, gives the same code points, and refuses or waits where glibc does.
TEST(Utf8, AgreesWithIconv) {
  ASSERT_EQ(iconvUtf8("\xC3\xA9").codePoints, std::vector<char32_t>{0xE9});
  std::vector<std::string> inputs;
  for (int a = 0; a < 256; ++a) {
    inputs.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b)
      if (a >= 0x80) inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  const int edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int lead = 0xE0; lead < 0x100; ++lead)
    for (const int b : edges)
      for (const int c : edges) {
        const std::string three{static_cast<char>(lead), static_cast<char>(b),
                                static_cast<char>(c)};
        inputs.push_back(three);
        if (lead >= 0xF0)
          for (const int d : edges)
            inputs.push_back(three + static_cast<char>(d));
      }
  for (const std::string& bytes : inputs) {
    const IconvResult expected = iconvUtf8(bytes);
    const IconvResult got = mine(bytes);
    std::string hex;
    for (const char b : bytes)
      hex += std::to_string(static_cast<unsigned char>(b)) + " ";
    ASSERT_EQ(got.codePoints, expected.codePoints) << hex;
    if (got.error == EILSEQ && expected.error == EINVAL) {
      // glibc waits for the whole character before it judges it; the decoder refuses as soon
      // as no continuation could make it valid. Then none does.
      ASSERT_EQ(iconvUtf8(bytes + "\x80\x80\x80\x80\x80").error, EILSEQ) << hex;
      continue;
    }
    ASSERT_EQ(got.error, expected.error) << hex;
  }
}

// glibc's converter is the oracle for UTF-8, at each boundary between the one- to four-byte
// forms and for every glyph of the code page.
TEST(Utf8, EncodingAgreesWithIconv) {
  auto viaIconv = [](char32_t c) {
    iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    const auto value = static_cast<std::uint32_t>(c);
    unsigned char in[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    char out[8] = {};
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = out;
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return std::string(out, sizeof out - outLeft);
  };
  std::vector<char32_t> codePoints = {0x01,   0x7F,   0x80,    0x7FF,   0x800,
                                      0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  for (int byte = 1; byte < 256; ++byte)
    codePoints.push_back(cp437ToUnicode(static_cast<std::uint8_t>(byte)));
  for (const char32_t c : codePoints) {
    std::string encoded = "x";
    appendUtf8(encoded, c);
    EXPECT_EQ(encoded, "x" + viaIconv(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace qv
