// Code page 437 in the character set of a terminal's locale, the table made through iconv:
// named by the codeset alone, so that no locale needs to be installed.
#include "platform/terminal/terminal_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/input_decoder.h"
#include "platform/text/cp437.h"
#include "tests/support/iconv_oracle.h"

namespace qv {
namespace {

using Kind = TerminalCharacter::Kind;

constexpr const char* ascii = "ANSI_X3.4-1968";  // nl_langinfo(CODESET) under LC_ALL=C
constexpr const char* latin1 = "ISO-8859-1";

using test::characterOfByte;

TEST(TerminalCharset, EachByteIsItsCharacterTheLineDrawingSetOrTheStandIn) {
  struct Case {
    const char* codeset;
    std::uint8_t byte;
    Kind kind;
    std::string bytes;
    char lineDrawing = 0;
  };
  const Case cases[] = {
      {ascii, 'A', Kind::character, "A"},
      {ascii, 0, Kind::character, " "},
      {ascii, 0xC9, Kind::lineDrawing, "+", 'l'},  // ╔
      {ascii, 0xBB, Kind::lineDrawing, "+", 'k'},  // ╗
      {ascii, 0xC8, Kind::lineDrawing, "+", 'm'},  // ╚
      {ascii, 0xD9, Kind::lineDrawing, "+", 'j'},  // ┘
      {ascii, 0xCD, Kind::lineDrawing, "-", 'q'},  // ═
      {ascii, 0xC4, Kind::lineDrawing, "-", 'q'},  // ─
      {ascii, 0xBA, Kind::lineDrawing, "|", 'x'},  // ║
      {ascii, 0xC5, Kind::lineDrawing, "+", 'n'},  // ┼
      {ascii, 0xDA, Kind::lineDrawing, "+", 'l'},  // ┌: each single corner and tee its letter
      {ascii, 0xBF, Kind::lineDrawing, "+", 'k'},  // ┐
      {ascii, 0xC0, Kind::lineDrawing, "+", 'm'},  // └
      {ascii, 0xC3, Kind::lineDrawing, "+", 't'},  // ├
      {ascii, 0xB4, Kind::lineDrawing, "+", 'u'},  // ┤
      {ascii, 0xC2, Kind::lineDrawing, "+", 'w'},  // ┬
      {ascii, 0xC1, Kind::lineDrawing, "+", 'v'},  // ┴
      {ascii, 0xB1, Kind::lineDrawing, ":", 'a'},  // ▒
      {ascii, 0xF8, Kind::lineDrawing, "'", 'f'},  // °
      {ascii, 0x1A, Kind::lineDrawing, ">", '+'},  // →
      {ascii, 0x82, Kind::standIn, "?"},           // é
      {ascii, 0x01, Kind::standIn, "?"},           // ☺
      {ascii, 0xE0, Kind::standIn, "?"},           // α
      {ascii, 0xFF, Kind::character, " "},         // the no-break space
      {latin1, 0x82, Kind::character, "\xE9"},     // é
      {latin1, 0x80, Kind::character, "\xC7"},     // Ç
      {latin1, 0xE1, Kind::character, "\xDF"},     // ß
      {latin1, 0x15, Kind::character, "\xA7"},     // §
      {latin1, 0xF8, Kind::character, "\xB0"},     // °: the set has it
      {latin1, 0xFF, Kind::character, "\xA0"},
      {latin1, 0xC9, Kind::lineDrawing, "+", 'l'},  // ╔
      {latin1, 0xB3, Kind::lineDrawing, "|", 'x'},  // │
      {latin1, 0xE0, Kind::standIn, "?"},           // α
      {latin1, 0x7F, Kind::standIn, "?"},           // ⌂
      {"UTF-8", 0xC9, Kind::character, "\u2554"},
      {"UTF-8", 0x01, Kind::character, "\u263A"},
      {"UTF-8", 0x82, Kind::character, "\u00E9"},
      {"NO-SUCH-SET", 'A', Kind::character, "A"},  // taken as ASCII
      {"NO-SUCH-SET", 0xC9, Kind::lineDrawing, "+", 'l'},
      {"NO-SUCH-SET", 0x82, Kind::standIn, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " byte " + std::to_string(c.byte));
    const TerminalCharset charset = TerminalCharset::forCodeset(c.codeset);
    const TerminalCharacter& shown = charset[c.byte];
    EXPECT_EQ(shown.kind, c.kind);
    EXPECT_EQ(shown.bytes, c.bytes);
    EXPECT_EQ(shown.lineDrawing, c.lineDrawing);
  }
}

// Every box character of the code page (B3h-DAh) is drawn in a set that lacks them, and an
// ASCII terminal is sent nothing but ASCII.
TEST(TerminalCharset, WithoutBoxCharactersEveryOneIsDrawnAndAsciiGetsOnlyAscii) {
  for (const char* codeset : {ascii, latin1}) {
    const TerminalCharset charset = TerminalCharset::forCodeset(codeset);
    EXPECT_FALSE(charset.isUtf8());
    for (int byte = 0xB3; byte <= 0xDA; ++byte)
      EXPECT_EQ(charset[static_cast<std::uint8_t>(byte)].kind, Kind::lineDrawing)
          << codeset << " byte " << byte;
  }
  const TerminalCharset charset = TerminalCharset::forCodeset(ascii);
  for (int byte = 0; byte < 256; ++byte) {
    const std::string& bytes = charset[static_cast<std::uint8_t>(byte)].bytes;
    ASSERT_EQ(bytes.size(), 1u) << byte;
    EXPECT_GE(bytes[0], ' ') << byte;
    EXPECT_LT(static_cast<unsigned char>(bytes[0]), 0x7F) << byte;
  }
  EXPECT_EQ(charset.plainText("\xC9\xCD\xBB caf\x82"), "+-+ caf?");
}

TEST(TerminalCharset, InUtf8EveryByteIsItsGlyph) {
  const TerminalCharset charset = TerminalCharset::forCodeset("UTF-8");
  EXPECT_TRUE(charset.isUtf8());
  EXPECT_FALSE(charset.typedCharacters());
  for (int byte = 0; byte < 256; ++byte)
    EXPECT_EQ(charset[static_cast<std::uint8_t>(byte)].bytes,
              cp437Glyphs(std::string(1, static_cast<char>(byte))))
        << byte;
}

// Typed in a set of one byte a character (ISO-8859-1, CP850, KOI8-R), a character comes back
// as its code page 437 byte through the same table, the one whose byte is 80h too; one the
// code page lacks is a key of no meaning, and a byte is never read as UTF-8.
TEST(TerminalCharset, KeysTypedInTheSetComeBackInCodePage437) {
  struct Case {
    const char* codeset;
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {latin1, "é", "\xE9", {charKey('\x82')}},
      {latin1, "Ñ and ü", "\xD1\xFC", {charKey('\xA5'), charKey('\x81')}},
      {latin1, "¤, which code page 437 lacks", "\xA4", {keys::unknown}},
      {latin1, "é in UTF-8 is two characters here", "\xC3\xA9", {keys::unknown, keys::unknown}},
      {latin1, "Alt+é", "\033\xE9", {keys::unknown}},
      {latin1, "ASCII", "a\r", {charKey('a'), keys::enter}},
      {"CP850", "Ç, byte 80h in the set", "\x80", {charKey('\x80')}},
      {"CP850", "ü and é", "\x81\x82", {charKey('\x81'), charKey('\x82')}},
      {"CP850", "ÿ, the set's last letter", "\x98", {charKey('\x98')}},
      {"CP850", "Á, which code page 437 lacks", "\xB5", {keys::unknown}},
      {"CP850", "the no-break space", "\xFF", {charKey('\xFF')}},
      {"KOI8-R", "─, byte 80h in the set", "\x80", {charKey('\xC4')}},
      {"KOI8-R", "│ and ┌", "\x81\x82", {charKey('\xB3'), charKey('\xDA')}},
      {"KOI8-R", "°", "\x9C", {charKey('\xF8')}},
      {"KOI8-R", "ю, which code page 437 lacks", "\xC0", {keys::unknown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + ": " + c.name);
    const std::optional<TypedCharacters> typed =
        TerminalCharset::forCodeset(c.codeset).typedCharacters();
    ASSERT_TRUE(typed);
    InputDecoder decoder({}, typed);
    decoder.feed(c.bytes);
    EXPECT_FALSE(decoder.waiting());
    decoder.timeOut();
    std::vector<Key> keys;
    for (const InputEvent& event : decoder.events)
      keys.push_back(std::get<Key>(event));
    EXPECT_EQ(keys, c.keys);
  }
  const std::optional<TypedCharacters> typed =
      TerminalCharset::forCodeset(latin1).typedCharacters();
  InputDecoder pasting({}, typed);
  pasting.feed("\033[200~caf\xE9\033[201~");
  ASSERT_EQ(pasting.events.size(), 4u);
  Key pastedE = charKey('\x82');
  pastedE.pasted = true;
  EXPECT_EQ(std::get<Key>(pasting.events.back()), pastedE);
}

// Every byte from 80h on, typed in a set of one byte a character, is the code page 437 byte of
// the character the set has there (as iconv reads the byte), or a key of no meaning when the
// code page lacks it.
TEST(TerminalCharset, EveryByteTypedInTheSetIsItsCharacter) {
  for (const char* codeset : {latin1, "CP850", "KOI8-R", "CP1252", "CP866", "ISO-8859-15"}) {
    const std::optional<TypedCharacters> typed =
        TerminalCharset::forCodeset(codeset).typedCharacters();
    ASSERT_TRUE(typed) << codeset;
    for (int byte = 0x80; byte < 0x100; ++byte) {
      SCOPED_TRACE(std::string(codeset) + " byte " + std::to_string(byte));
      const std::uint8_t inCp437 =
          unicodeToCp437(characterOfByte(codeset, static_cast<std::uint8_t>(byte)));
      InputDecoder decoder({}, typed);
      decoder.feed(std::string(1, static_cast<char>(byte)));
      ASSERT_EQ(decoder.events.size(), 1u);
      EXPECT_EQ(std::get<Key>(decoder.events[0]),
                inCp437 ? charKey(static_cast<char>(inCp437)) : keys::unknown);
    }
  }
}

}  // namespace
}  // namespace qv
