// The terminal input decoder on the bytes that xterm, tmux, rxvt and the Linux console send.
#include "platform/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace qv {
namespace {

// Takes the keys out in the order they were decoded and empties the queue, so a second call on the
// same decoder gives just what came since. Mouse reports are dropped without a word. Bytes the
// decoder still holds are not touched: a paste end marker cut in two can be completed by a later
// feed.
std::vector<Key> keysOf(InputDecoder& decoder) {
  std::vector<Key> out;
  for (const InputEvent& event : decoder.events)
    if (const Key* key = std::get_if<Key>(&event)) out.push_back(*key);
  decoder.events.clear();
  return out;
}

// Uses a fresh decoder for each call, so no row of a table can depend on the one before.
std::vector<Key> decodeKeys(const std::string& bytes) {
  InputDecoder decoder;
  decoder.feed(bytes);
  // Settles whatever the bytes left unfinished. Without it a lone ESC would still be held and give
  // no key, where the table expects "27,0".
  decoder.timeOut();
  return keysOf(decoder);
}

// Makes keys comparable with the strings of the tables and readable in a failure. No keys at all
// give "", which is not the same as "0,0", one key without a code. A pasted Q gives "81,0p", a
// typed Up "0,72".
std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    if (!text.empty()) text += ' ';
    text += std::to_string(key.character) + "," + std::to_string(key.scanCode);
    if (key.pasted) text += "p";
  }
  return text;
}

// No delay passes here, since every mouse row ends with a complete sequence. A key among the
// events is reported without stopping the loop, so the caller still compares the reports that did
// come.
std::vector<MouseReport> reportsOf(const std::string& bytes) {
  InputDecoder decoder;
  decoder.feed(bytes);
  std::vector<MouseReport> out;
  for (const InputEvent& event : decoder.events) {
    if (const MouseReport* report = std::get_if<MouseReport>(&event))
      out.push_back(*report);
    else
      ADD_FAILURE() << "a key among the mouse reports";
  }
  return out;
}

// Every sequence the decoder knows, with what it gives: its keys, "c,s" each ("p" after a
// pasted one).
struct KeyCase {
  const char* name;
  // A std::string and not a pointer to characters, so that a row can hold a zero byte, as
  // Ctrl+Space does with std::string(1, '\0').
  std::string bytes;
  const char* keys;
};

// Built at the first call and shared by the test of the values and the test of the cuts, so a row
// added here is checked both ways.
const std::vector<KeyCase>& keyCases() {
  // The modifier parameter is 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl and 8 for Meta: in
  // "\033[1;6Q" the 6 is Shift and Ctrl, and Ctrl's code 95 is expected; the 7 of "\033[1;7A" is
  // Alt and Ctrl, and Alt's 152 is. In a literal \x takes every hex digit that follows, so a byte
  // before 0-9 or a-f needs a literal of its own, while an octal escape ends after three digits:
  // "\0331" is ESC and 1.
  static const std::vector<KeyCase> cases = {
      // Function keys: xterm and tmux (SS3 for F1-F4), rxvt, the Linux console.
      {"F1", "\033OP", "0,59"},
      {"F2", "\033OQ", "0,60"},
      {"F4", "\033OS", "0,62"},
      {"F5", "\033[15~", "0,63"},
      {"F6", "\033[17~", "0,64"},
      {"F10", "\033[21~", "0,68"},
      {"F11", "\033[23~", "0,133"},
      {"F12", "\033[24~", "0,134"},
      {"F1 (rxvt)", "\033[11~", "0,59"},
      {"F1 (Linux console)", "\033[[A", "0,59"},
      {"F5 (Linux console)", "\033[[E", "0,63"},
      {"Shift+F1", "\033[1;2P", "0,84"},
      {"Ctrl+F5", "\033[15;5~", "0,98"},
      {"Alt+F10", "\033[21;3~", "0,113"},
      {"Shift+F11", "\033[23;2~", "0,135"},
      {"Alt+F12", "\033[24;3~", "0,140"},
      {"Ctrl+Shift+F2 takes Ctrl", "\033[1;6Q", "0,95"},
      {"F13 has no PC code", "\033[25~", "0,0"},
      // Editing and cursor keys, with and without modifiers.
      {"Insert", "\033[2~", "0,82"},
      {"Delete", "\033[3~", "0,83"},
      {"Shift+Insert", "\033[2;2~", "0,82"},
      {"Ctrl+Delete", "\033[3;5~", "0,147"},
      {"Up", "\033[A", "0,72"},
      {"Up (application mode)", "\033OA", "0,72"},
      {"Shift+Up", "\033[1;2A", "0,72"},
      {"Ctrl+Up", "\033[1;5A", "0,141"},
      {"Alt+Left", "\033[1;3D", "0,155"},
      {"Ctrl+Right", "\033[1;5C", "0,116"},
      {"Meta+Down", "\033[1;9B", "0,160"},
      {"Home (tmux)", "\033[1~", "0,71"},
      {"End (rxvt)", "\033[8~", "0,79"},
      {"Ctrl+PgUp", "\033[5;5~", "0,132"},
      {"Ctrl+PgDn (rxvt)", "\033[6^", "0,118"},
      {"Ctrl+Home", "\033[1;5H", "0,119"},
      {"Ctrl+End (rxvt)", "\033[8^", "0,117"},
      {"Shift+PgUp (rxvt)", "\033[5$", "0,73"},
      {"Shift+Up (rxvt)", "\033[a", "0,72"},
      {"Ctrl+Up (rxvt)", "\033Oa", "0,141"},
      {"Alt+Up (rxvt)", "\033\033[A", "0,152"},
      {"keypad 5", "\033[E", "0,76"},
      {"Shift+Tab", "\033[Z", "0,15"},
      // The keypad in application mode gives its characters.
      {"keypad Enter", "\033OM", "13,0"},
      {"keypad 7", "\033Ow", "55,0"},
      {"keypad minus", "\033Om", "45,0"},
      // Alt and a character.
      {"Alt+L", "\033l", "0,38"},
      {"Alt+Q", "\033Q", "0,16"},
      {"Alt+1", "\0331", "0,120"},
      {"Alt+=", "\033=", "0,131"},
      {"Alt+Enter", "\033\r", "0,28"},
      {"Alt+Backspace", "\033\x7f", "0,14"},
      {"Ctrl+Alt+Q is no Ctrl+Q", "\033\x11", "0,0"},
      {"Alt+e acute", "\033\xc3\xa9", "0,0"},
      // Characters.
      {"Enter", "\r", "13,0"},
      {"Ctrl+J", "\n", "10,0"},
      {"Backspace", "\x7f", "8,0"},
      {"Ctrl+Space", std::string(1, '\0'), "0,3"},
      {"e acute", "\xc3\xa9", "130,0"},
      {"a character code page 437 lacks", "\xe2\x82\xac", "0,0"},
      {"the keys of fixterms", "\033[97;5u\033[13;3u", "1,0 0,28"},
      // A sequence nobody knows is one unknown key, never its characters.
      {"unknown final byte", "\033[1;3X", "0,0"},
      {"unknown SS3 key", "\033O~", "0,0"},
      {"a broken sequence", "\033[12\x01x", "0,0 1,0 120,0"},
      {"two keys in one read", "\033[A\033OPq", "0,72 0,59 113,0"},
      {"Escape then Escape and a letter", "\033\033x", "27,0 0,45"},
      // Every other key of the xterm and tmux forms, plain and with each modifier.
      {"F3", "\033OR", "0,61"},
      {"F1 (CSI)", "\033[P", "0,59"},
      {"F2 (CSI)", "\033[Q", "0,60"},
      {"F3 (CSI)", "\033[R", "0,61"},
      {"F4 (CSI)", "\033[S", "0,62"},
      {"F7", "\033[18~", "0,65"},
      {"F8", "\033[19~", "0,66"},
      {"F9", "\033[20~", "0,67"},
      {"Shift+F9", "\033[20;2~", "0,92"},
      {"Ctrl+F9", "\033[20;5~", "0,102"},
      {"Alt+F9", "\033[20;3~", "0,112"},
      {"Ctrl+F11", "\033[23;5~", "0,137"},
      {"Shift+F12", "\033[24;2~", "0,136"},
      {"Ctrl+F12", "\033[24;5~", "0,138"},
      {"Alt+F11", "\033[23;3~", "0,139"},
      {"Alt+F4", "\033[1;3S", "0,107"},
      {"Ctrl+F3", "\033[1;5R", "0,96"},
      {"Shift+F4 (SS3 with the modifier)", "\033O2S", "0,87"},
      {"F2 (rxvt)", "\033[12~", "0,60"},
      {"F3 (rxvt)", "\033[13~", "0,61"},
      {"F4 (rxvt)", "\033[14~", "0,62"},
      {"F5 (rxvt)", "\033[15~", "0,63"},
      {"Ctrl+F1 (rxvt)", "\033[11^", "0,94"},
      {"Shift+F2 (rxvt)", "\033[12$", "0,85"},
      {"Ctrl+Shift+F5 (rxvt) takes Ctrl", "\033[15@", "0,98"},
      {"F2 (Linux console)", "\033[[B", "0,60"},
      {"F3 (Linux console)", "\033[[C", "0,61"},
      {"F4 (Linux console)", "\033[[D", "0,62"},
      {"Alt+F1 (Linux console)", "\033\033[[A", "0,104"},
      {"no F6 in the console's form", "\033[[F", "0,0"},
      {"Down", "\033[B", "0,80"},
      {"Right", "\033[C", "0,77"},
      {"Left", "\033[D", "0,75"},
      {"Home", "\033[H", "0,71"},
      {"End", "\033[F", "0,79"},
      {"Down (application mode)", "\033OB", "0,80"},
      {"Right (application mode)", "\033OC", "0,77"},
      {"Left (application mode)", "\033OD", "0,75"},
      {"Home (application mode)", "\033OH", "0,71"},
      {"End (application mode)", "\033OF", "0,79"},
      {"Ctrl+Down", "\033[1;5B", "0,145"},
      {"Ctrl+Left", "\033[1;5D", "0,115"},
      {"Alt+Up", "\033[1;3A", "0,152"},
      {"Alt+Right", "\033[1;3C", "0,157"},
      {"Alt+Home", "\033[1;3H", "0,151"},
      {"Alt+End", "\033[1;3F", "0,159"},
      {"Ctrl+End", "\033[1;5F", "0,117"},
      {"Ctrl+Alt+Up takes Alt", "\033[1;7A", "0,152"},
      {"Shift+Alt+Down takes Alt", "\033[1;4B", "0,160"},
      {"Ctrl+Shift+Left takes Ctrl", "\033[1;6D", "0,115"},
      {"Ctrl+Up (application mode, modifier)", "\033O5A", "0,141"},
      {"Insert (rxvt, Ctrl)", "\033[2^", "0,146"},
      {"Home (rxvt)", "\033[7~", "0,71"},
      {"Home (screen)", "\033[1~", "0,71"},
      {"End (screen)", "\033[4~", "0,79"},
      {"PgUp", "\033[5~", "0,73"},
      {"PgDn", "\033[6~", "0,81"},
      {"Alt+PgUp", "\033[5;3~", "0,153"},
      {"Alt+PgDn", "\033[6;3~", "0,161"},
      {"Ctrl+PgDn", "\033[6;5~", "0,118"},
      {"Shift+PgDn", "\033[6;2~", "0,81"},
      {"Alt+Insert", "\033[2;3~", "0,162"},
      {"Alt+Delete", "\033[3;3~", "0,163"},
      {"Ctrl+Insert", "\033[2;5~", "0,146"},
      {"Ctrl+Home (tmux)", "\033[1;5~", "0,119"},
      {"Ctrl+End (tmux)", "\033[4;5~", "0,117"},
      {"Shift+Down (rxvt)", "\033[b", "0,80"},
      {"Shift+Right (rxvt)", "\033[c", "0,77"},
      {"Shift+Left (rxvt)", "\033[d", "0,75"},
      {"Ctrl+Down (rxvt)", "\033Ob", "0,145"},
      {"Ctrl+Right (rxvt)", "\033Oc", "0,116"},
      {"Ctrl+Left (rxvt)", "\033Od", "0,115"},
      {"Alt+PgDn (rxvt)", "\033\033[6~", "0,161"},
      {"Alt+Ctrl+Up (rxvt)", "\033\033Oa", "0,152"},
      {"Ctrl+PgUp (rxvt)", "\033[5^", "0,132"},
      {"Ctrl+Shift+PgUp (rxvt)", "\033[5@", "0,132"},
      {"Shift+End (rxvt)", "\033[8$", "0,79"},
      {"keypad 5 (SS3)", "\033OE", "0,76"},
      {"keypad 5 (rxvt)", "\033[G", "0,76"},
      {"Ctrl+keypad 5", "\033[1;5E", "0,143"},
      {"Alt+keypad 5 has no PC code", "\033[1;3E", "0,0"},
      {"Ctrl+Shift+Tab", "\033[1;6Z", "0,148"},
      {"Alt+Shift+Tab", "\033[1;4Z", "0,165"},
      // The keypad in application mode, every key.
      {"keypad 0", "\033Op", "48,0"},
      {"keypad 1", "\033Oq", "49,0"},
      {"keypad 2", "\033Or", "50,0"},
      {"keypad 3", "\033Os", "51,0"},
      {"keypad 4", "\033Ot", "52,0"},
      {"keypad 5 (application mode)", "\033Ou", "53,0"},
      {"keypad 6", "\033Ov", "54,0"},
      {"keypad 8", "\033Ox", "56,0"},
      {"keypad 9", "\033Oy", "57,0"},
      {"keypad star", "\033Oj", "42,0"},
      {"keypad plus", "\033Ok", "43,0"},
      {"keypad comma", "\033Ol", "44,0"},
      {"keypad point", "\033On", "46,0"},
      {"keypad slash", "\033Oo", "47,0"},
      {"keypad equals", "\033OX", "61,0"},
      {"an SS3 key nobody knows", "\033Oz", "0,0"},
      // The keys of fixterms (CSI code ; modifiers u).
      {"Alt+Backspace (CSI u)", "\033[127;3u", "0,14"},
      {"Backspace (CSI u)", "\033[127u", "8,0"},
      {"Ctrl+H as Backspace (CSI u)", "\033[8u", "8,0"},
      {"Tab (CSI u)", "\033[9u", "9,0"},
      {"Shift+Tab (CSI u)", "\033[9;2u", "0,15"},
      {"Alt+Tab (CSI u)", "\033[9;3u", "0,165"},
      {"Enter (CSI u)", "\033[13u", "13,0"},
      {"Alt+Enter (CSI u)", "\033[13;3u", "0,28"},
      {"Escape (CSI u)", "\033[27u", "27,0"},
      {"Alt+Escape (CSI u)", "\033[27;3u", "0,1"},
      {"a (CSI u)", "\033[97u", "97,0"},
      {"Shift+a (CSI u)", "\033[97;2u", "65,0"},
      {"Alt+a (CSI u)", "\033[97;3u", "0,30"},
      {"Ctrl+Alt+a (CSI u) takes Alt", "\033[97;7u", "0,30"},
      {"Alt+1 (CSI u)", "\033[49;3u", "0,120"},
      {"Alt+/ (CSI u)", "\033[47;3u", "0,53"},
      {"Ctrl+1 has no PC code (CSI u)", "\033[49;5u", "0,0"},
      {"e acute (CSI u)", "\033[233u", "130,0"},
      {"Alt+e acute (CSI u)", "\033[233;3u", "0,0"},
      {"a character code page 437 lacks (CSI u)", "\033[8364u", "0,0"},
      // Alt and a character: every kind.
      {"Alt+A", "\033a", "0,30"},
      {"Alt+Z", "\033Z", "0,44"},
      {"Alt+M", "\033m", "0,50"},
      {"Alt+0", "\0330", "0,129"},
      {"Alt+9", "\0339", "0,128"},
      {"Alt+-", "\033-", "0,130"},
      {"Alt+[ by itself", "\033[", "0,26"},
      {"Alt+]", "\033]", "0,27"},
      {"Alt+;", "\033;", "0,39"},
      {"Alt+'", "\033'", "0,40"},
      {"Alt+`", "\033`", "0,41"},
      {"Alt+\\", "\033\\", "0,43"},
      {"Alt+,", "\033,", "0,51"},
      {"Alt+.", "\033.", "0,52"},
      {"Alt+/", "\033/", "0,53"},
      {"Alt+! is Alt+1", "\033!", "0,120"},
      {"Alt+? is Alt+/", "\033?", "0,53"},
      {"Alt+O by itself", "\033O", "0,24"},
      {"Alt+Backspace (Ctrl+H)", "\033\b", "0,14"},
      {"Alt+Tab", "\033\t", "0,165"},
      {"Alt+Escape by itself", "\033\033", "0,1"},
      {"Alt+Space has no PC code", "\033 ", "0,0"},
      {"Alt and a byte that starts no character", "\033\xff", "0,0"},
      {"Escape alone", "\033", "27,0"},
      // Characters.
      {"Tab", "\t", "9,0"},
      {"Ctrl+A", "\x01", "1,0"},
      {"a", "a", "97,0"},
      {"three-byte character", "\xe2\x94\x80", "196,0"},
      {"four-byte character code page 437 lacks", "\xf0\x9f\x98\x80", "0,0"},
      {"a byte that starts no character is dropped",
       "\xff"
       "a",
       "97,0"},
      // Overlong forms, surrogates and code points beyond 10FFFFh are no characters: they
      // type nothing, not even pasted (a "/" in three bytes is no "/").
      {"an overlong / in two bytes", "\xc0\xaf", ""},
      {"an overlong / in three bytes", "\xe0\x80\xaf", ""},
      {"an overlong / in four bytes", "\xf0\x80\x80\xaf", ""},
      {"an overlong e acute in three bytes", "\xe0\x83\xa9", ""},
      {"a surrogate", "\xed\xa0\x80", ""},
      {"beyond 10FFFFh", "\xf4\x90\x80\x80", ""},
      {"a pasted overlong /", "\033[200~\xe0\x80\xaf\033[201~", ""},
      {"a broken character: its lead byte is dropped",
       "\xc3"
       "a",
       "97,0"},
      // Replies and reports that are no keys.
      {"a device attributes reply", "\033[?1;2c", ""},
      {"focus in and out", "\033[I\033[O", ""},
      {"a paste end with no paste", "\033[201~", ""},
      {"an empty paste", "\033[200~\033[201~", ""},
      {"a sequence with an intermediate byte", "\033[1 q", "0,0"},
      {"a CSI cut short by the Escape delay", "\033[1;5", "0,0"},
      {"an SS3 cut short", "\033O5", "0,0"},
  };
  return cases;
}

// EXPECT and not ASSERT, so that one wrong row does not hide those after it.
TEST(InputDecoder, EveryKeyIsOneKeyWithItsPcCode) {
  for (const KeyCase& c : keyCases())
    EXPECT_EQ(describe(decodeKeys(c.bytes)), c.keys) << c.name;
}

TEST(InputDecoder, EscapeAloneWaitsForTheDelay) {
  InputDecoder decoder;
  decoder.feed("\033");
  // ESC may begin a longer sequence, so it must be held and reported as waiting. Only the delay
  // decides that it was the key itself.
  EXPECT_TRUE(decoder.waiting());
  EXPECT_TRUE(decoder.events.empty());
  decoder.timeOut();
  EXPECT_EQ(describe(keysOf(decoder)), "27,0");
  EXPECT_FALSE(decoder.waiting());

  // The start of a sequence that ends there is Alt and the character.
  for (const auto& [bytes, key] : {std::pair<std::string, std::string>{"\033[", "0,26"},
                                   {"\033O", "0,24"},
                                   {"\033\033", "0,1"}}) {
    // The same decoder goes through all three rounds, so each also shows that the delay before it
    // left nothing behind that would join the new bytes.
    decoder.feed(bytes);
    // Holds only because keysOf emptied the queue after the round before.
    EXPECT_TRUE(decoder.events.empty()) << key;
    decoder.timeOut();
    EXPECT_EQ(describe(keysOf(decoder)), key);
  }
}

TEST(InputDecoder, SequencesSplitAcrossReadsAreOneKey) {
  for (const std::string bytes :
       {"\033[15;5~", "\033OP", "\033[<0;12;7M", "\xc3\xa9", "\033[[B", "\033[M !!"}) {
    InputDecoder whole;
    // Neither decoder gets a delay: the last byte of each sequence must be enough to complete it.
    // "\033[M !!" is an X10 report whose three bytes stand for code 0, column 1 and row 1.
    whole.feed(bytes);
    InputDecoder split;
    for (char c : bytes)
      split.feed(std::string(1, c));
    EXPECT_EQ(split.events, whole.events) << bytes;
    // Equal events alone would also be found if both decoders gave nothing, or both gave the
    // pieces as separate keys.
    EXPECT_EQ(split.events.size(), 1u) << bytes;
  }
}

// Only well-formed UTF-8 is a character: an overlong form, a surrogate or a code point beyond
// 10FFFFh types nothing, whether it comes in one read or a byte at a time, and a broken
// character loses only its lead byte.
TEST(InputDecoder, OnlyWellFormedUtf8IsACharacter) {
  // In these rows "" means that the bytes type nothing, while "0,0" is a well-formed character
  // that code page 437 lacks: it still counts as one key.
  struct Case {
    const char* name;
    std::string bytes;
    const char* keys;
  };
  // The rows stand on both sides of the limits. E0 A0 80 is 800h, the first value that needs three
  // bytes, while E0 80 AF is only 2Fh. F4 8F BF BF is 10FFFFh and F4 90 80 80 is 110000h, one past
  // it. ED A0 80 is D800h, the first surrogate.
  const Case cases[] = {
      {"overlong slash, three bytes", "\xe0\x80\xaf", ""},
      {"overlong slash, two bytes", "\xc0\xaf", ""},
      {"overlong e acute", "\xe0\x83\xa9", ""},
      {"overlong, four bytes", "\xf0\x80\x81\x81", ""},
      {"a surrogate", "\xed\xa0\x80", ""},
      {"beyond 10FFFFh", "\xf4\x90\x80\x80", ""},
      {"lead byte F5h", "\xf5\x80\x80\x80", ""},
      {"a broken character, then a letter", "\xc3q", "113,0"},
      {"U+0800, the least of three bytes", "\xe0\xa0\x80", "0,0"},
      {"U+10FFFF, the last", "\xf4\x8f\xbf\xbf", "0,0"},
      {"half of a character at the end", "a\xe2\x94", "97,0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(decodeKeys(c.bytes)), c.keys) << c.name;
    InputDecoder split;
    for (const char b : c.bytes)
      split.feed(std::string(1, b));
    // Half a character may still be held here. Without the delay its row would not show that the
    // held bytes type nothing when they are given up.
    split.timeOut();
    EXPECT_EQ(describe(keysOf(split)), c.keys) << c.name << ", a byte at a time";
  }
}

TEST(InputDecoder, ASequenceTooLongToBeOneIsOneUnknownKeyHoweverItIsRead) {
  // Nothing of it may be typed as characters, read whole or one byte at a time.
  const std::string bytes = "\033[" + std::string(100, '5') + ";" + std::string(40, '3') + "Mq";
  InputDecoder whole;
  whole.feed(bytes);
  whole.timeOut();
  InputDecoder split;
  for (char c : bytes)
    split.feed(std::string(1, c));
  split.timeOut();
  // Must come before keysOf below, which empties the queue of the whole decoder and would leave
  // nothing to compare with.
  EXPECT_EQ(split.events, whole.events);
  // Everything up to the final M is the one unknown key. The q after it is typed, which shows that
  // the decoder finds the end of the sequence even when it is too long to be kept as one.
  EXPECT_EQ(describe(keysOf(whole)), "0,0 113,0");
}

TEST(InputDecoder, SequencesOfTheTerminalsDescriptionComeFirst) {
  // Both sequences have another meaning without the list: in keyCases "\033[25~" gives "0,0" and
  // "\033\t" gives "0,165". The third one fed, "\033[24~", is not in the list and keeps its usual
  // 134.
  InputDecoder decoder({{"\033[25~", extendedKey(59)}, {"\033\t", extendedKey(15)}});
  decoder.feed("\033[25~\033\t\033[24~");
  EXPECT_EQ(describe(keysOf(decoder)), "0,59 0,15 0,134");
}

TEST(InputDecoder, PastedTextIsMarkedAndKeepsItsLineEnds) {
  InputDecoder decoder;
  // The paste holds an Up sequence on purpose: inside a paste it must come out as the characters
  // 27, 91 and 65, not as a cursor key. CR and LF both stay, and the two bytes of the accented
  // letter are still one character, 130. The j on either side is typed and carries no mark.
  decoder.feed("j\033[200~Quit\r\nnow \xc3\xa9\033[A\033[201~j");
  EXPECT_EQ(describe(keysOf(decoder)),
            "106,0 81,0p 117,0p 105,0p 116,0p 13,0p 10,0p 110,0p 111,0p 119,0p 32,0p 130,0p "
            "27,0p 91,0p 65,0p 106,0");

  // The end marker may come in pieces.
  decoder.feed("\033[200~ab\033[2");
  // The piece "\033[2" must be held back, since it may yet be the end marker. Were it given out as
  // pasted text, the next read could no longer end the paste.
  EXPECT_EQ(describe(keysOf(decoder)), "97,0p 98,0p");
  decoder.feed("01~c");
  EXPECT_EQ(describe(keysOf(decoder)), "99,0");
}

// Every way of cutting the end marker into reads, with the Escape delay passing between
// the pieces (a paste over a slow link): the paste still ends there, and the key after it is
// typed, not pasted.
TEST(InputDecoder, ThePasteEndsWhereverItsEndMarkerIsCutAndHoweverLateItsRestComes) {
  const std::string end = "\033[201~";
  // The marker has six bytes and so five places to cut, which makes 32 patterns, from 0 (one
  // piece) to 31 (a byte a piece).
  for (unsigned cuts = 0; cuts < (1u << (end.size() - 1)); ++cuts) {
    InputDecoder decoder;
    decoder.feed("\033[200~ab");
    std::string piece(1, end[0]);
    // Kept for the failure message alone: the pattern, then the length of each piece.
    std::string pieces = "[" + std::to_string(cuts) + "]";
    for (std::size_t i = 1; i <= end.size(); ++i) {
      // Bit i - 1 cuts before byte i, and the last round feeds what remains. With cuts 5, bits 0
      // and 2 are set, so the pieces are ESC, "[2" and "01~", and the message reads "[5] 1 2 3".
      if (i == end.size() || (cuts & (1u << (i - 1)))) {
        decoder.feed(piece);
        // Outside a paste this delay would turn a held ESC into the Escape key. Inside one it must
        // leave the piece held, or the rest of the marker would arrive as plain text and the paste
        // would stay open.
        decoder.timeOut();
        pieces += " " + std::to_string(piece.size());
        piece.clear();
      }
      if (i < end.size()) piece += end[i];
    }
    EXPECT_FALSE(decoder.inPaste()) << pieces;
    // A key typed after the marker shows by its missing "p" that the paste really ended, and by
    // being alone that no byte of the marker was left over.
    decoder.feed("c");
    EXPECT_EQ(describe(keysOf(decoder)), "97,0p 98,0p 99,0") << pieces;
  }
}

TEST(InputDecoder, APasteWhoseEndNeverComesEndsWhenTheSilenceIsLong) {
  struct Case {
    const char* name;
    std::string bytes;
    // The keys expected once the paste has been ended by force. A held piece of a marker or of a
    // character must not be among them.
    const char* pasted;
  };
  const Case cases[] = {
      {"a lone start marker", "\033[200~", ""},
      {"text and no end marker", "\033[200~ab", "97,0p 98,0p"},
      {"a piece of the end marker", "\033[200~ab\033[20", "97,0p 98,0p"},
      {"a piece of a character", "\033[200~ab\xc3", "97,0p 98,0p"},
  };
  for (const Case& c : cases) {
    InputDecoder decoder;
    decoder.feed(c.bytes);
    decoder.timeOut();
    // The short Escape delay does not end a paste, however little of it has come; that takes the
    // separate call below.
    EXPECT_TRUE(decoder.inPaste()) << c.name;
    // Ends the paste and also gives up the bytes still held. The check of waiting() covers those:
    // "\033[20" and the lone lead byte C3 must be gone, not kept for the next read.
    decoder.endPaste();
    EXPECT_FALSE(decoder.inPaste()) << c.name;
    EXPECT_FALSE(decoder.waiting()) << c.name;
    EXPECT_EQ(describe(keysOf(decoder)), c.pasted) << c.name;
    // A letter and a cursor key show that the decoder is back to ordinary input: q has no mark,
    // and the sequence is Up again instead of three pasted characters.
    decoder.feed("q\033[A");
    EXPECT_EQ(describe(keysOf(decoder)), "113,0 0,72") << c.name;
  }
}

TEST(InputDecoder, AHugePasteKeepsOnlyItsFirstKeys) {
  InputDecoder decoder;
  // Pastes 500 characters more than the limit, then types one key after the end marker.
  decoder.feed("\033[200~" + std::string(InputDecoder::maxPastedKeys + 500, 'x') + "\033[201~q");
  const std::vector<Key> keys = keysOf(decoder);
  // Must be an ASSERT: the lines below index the vector and take its last element, which a shorter
  // result would not allow. The one key beyond the limit is the q.
  ASSERT_EQ(keys.size(), InputDecoder::maxPastedKeys + 1);
  EXPECT_TRUE(keys[InputDecoder::maxPastedKeys - 1].pasted);
  // The characters over the limit are dropped, but the end marker behind them must still be seen,
  // or this q would be lost or marked as pasted.
  EXPECT_EQ(keys.back(), charKey('q'));
}

// X10 reports: ESC [ M and three bytes, each 32 more than the code, column and row.
std::string x10(int code, int column, int row) {
  // x10(2, 100, 30) ends in the bytes 34, 132 and 62. Columns from 96 on give bytes beyond ASCII,
  // so the decoder has to take these three as they are and not as UTF-8. 223 is the largest column
  // or row that a byte can hold.
  return std::string("\033[M") + static_cast<char>(32 + code) + static_cast<char>(32 + column) +
         static_cast<char>(32 + row);
}

struct MouseCase {
  const char* name;
  std::string bytes;
  // An empty list means that the bytes are swallowed: they give neither a report nor a key.
  std::vector<MouseReport> reports;
};

const std::vector<MouseCase>& mouseCases() {
  using A = MouseReport::Action;
  // A report is its action, button, column and row. The buttons are bits, 1 left, 2 right and 4
  // middle, with 0 for none or not known, so they differ from the codes sent, where 1 is the
  // middle and 2 the right. In the code 4, 8 and 16 are modifiers, 32 is motion and 64 the wheel:
  // 81 is 64 + 16 + 1, the wheel towards the user with Ctrl. SGR marks a release by its final m
  // and keeps the button; X10 sends code 3, which names none.
  static const std::vector<MouseCase> cases = {
      {"SGR left press", "\033[<0;1;1M", {{A::press, 1, 1, 1}}},
      {"SGR left release", "\033[<0;80;25m", {{A::release, 1, 80, 25}}},
      {"SGR right press beyond 80 x 25", "\033[<2;95;29M", {{A::press, 2, 95, 29}}},
      {"SGR middle", "\033[<1;3;4M", {{A::press, 4, 3, 4}}},
      {"SGR left press with Ctrl", "\033[<16;3;4M", {{A::press, 1, 3, 4}}},
      {"SGR motion with the left button", "\033[<32;9;9M", {{A::move, 1, 9, 9}}},
      {"SGR wheel away and towards",
       "\033[<64;9;9M\033[<65;9;8M",
       {{A::wheelUp, 0, 9, 9}, {A::wheelDown, 0, 9, 8}}},
      {"SGR wheel with Ctrl", "\033[<81;2;3M", {{A::wheelDown, 0, 2, 3}}},
      {"SGR sideways wheel", "\033[<66;9;9M\033[<67;9;9M", {}},
      {"X10 press and release",
       x10(0, 6, 1) + x10(3, 6, 1),
       {{A::press, 1, 6, 1}, {A::release, 0, 6, 1}}},
      {"X10 right at column 100", x10(2, 100, 30), {{A::press, 2, 100, 30}}},
      {"X10 wheel",
       x10(64, 1, 1) + x10(65, 120, 2),
       {{A::wheelUp, 0, 1, 1}, {A::wheelDown, 0, 120, 2}}},
      {"SGR right release", "\033[<2;5;6m", {{A::release, 2, 5, 6}}},
      {"SGR release with code 3", "\033[<3;5;6M", {{A::release, 0, 5, 6}}},
      {"SGR motion without a button", "\033[<35;9;9M", {{A::move, 0, 9, 9}}},
      {"X10 right press", x10(2, 7, 8), {{A::press, 2, 7, 8}}},
      {"X10 middle press", x10(1, 7, 8), {{A::press, 4, 7, 8}}},
      {"X10 motion (which button, it does not say)", x10(32, 7, 8), {{A::move, 0, 7, 8}}},
  };
  return cases;
}

TEST(InputDecoder, MouseReportsInTheSgrAndX10Encodings) {
  for (const MouseCase& c : mouseCases())
    EXPECT_EQ(reportsOf(c.bytes), c.reports) << c.name;
}

// The bytes fed in the reads that `cuts` chooses (bit i set: a read ends after byte i + 1),
// then the Escape delay.
std::deque<InputEvent> eventsInReads(const std::string& bytes, unsigned long cuts) {
  InputDecoder decoder;
  std::size_t from = 0;
  // Stops before the last byte, since a cut after it would leave an empty read. Bits past that are
  // ignored, which lets ~0ul mean a cut after every byte. The shift below needs i to be less than
  // the number of bits in an unsigned long, which limits how long a row may be.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (cuts & (1ul << i)) {
      decoder.feed(bytes.substr(from, i + 1 - from));
      from = i + 1;
    }
  }
  decoder.feed(bytes.substr(from));
  // The delay comes once, after the last read: a read that ends inside a sequence is not by itself
  // a pause.
  decoder.timeOut();
  return decoder.events;
}

// Every way of cutting the bytes into reads (for the longer rows of several sequences, every
// cut into two and three reads, and one byte a read) gives what the bytes give read whole.
void expectEverySplitTheSame(const char* name, const std::string& bytes) {
  // Serves as the measure for all the cuts. Whether it is right in itself is checked by the tests
  // that compare the rows with their expected keys and reports.
  const std::deque<InputEvent> whole = eventsInReads(bytes, 0);
  const std::size_t n = bytes.size();
  // Up to 12 bytes there are at most 2047 patterns besides the uncut one. The bytes must not be
  // empty, or n - 1 would wrap round. A single byte has no place to cut, and the loop does not
  // run.
  if (n <= 12) {
    for (unsigned long cuts = 1; cuts < (1ul << (n - 1)); ++cuts)
      EXPECT_EQ(eventsInReads(bytes, cuts), whole) << name << ", cuts " << cuts;
    return;
  }
  EXPECT_EQ(eventsInReads(bytes, ~0ul), whole) << name << ", a byte a read";
  // Where j equals i both bits are the same, which gives a single cut and two reads; otherwise
  // there are three reads. For the 20 bytes of the two SGR wheel reports this makes 190 pairs
  // instead of more than half a million patterns.
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i; j + 1 < n; ++j)
      EXPECT_EQ(eventsInReads(bytes, (1ul << i) | (1ul << j)), whole)
          << name << ", cut after " << i + 1 << " and " << j + 1;
}

TEST(InputDecoder, EverySequenceGivesTheSameHoweverItIsCutIntoReads) {
  for (const KeyCase& c : keyCases())
    expectEverySplitTheSame(c.name, c.bytes);
  for (const MouseCase& c : mouseCases())
    expectEverySplitTheSame(c.name, c.bytes);
}

TEST(MouseDriverState, ReportsMoveTheStateAsThePcDriverSawIt) {
  using A = MouseReport::Action;
  struct Step {
    MouseReport report;
    // Column, row and the buttons held down, as a sum of bits: 3 is left and right together. A new
    // state is {1, 1, 0}, which is why rows whose reports are all ignored expect it.
    MouseState after;
    // What applyMouseReport returns: whether the report had an effect.
    bool changed;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The limits are 80 columns and 25 rows, even if the terminal is larger. A press or motion
  // outside them changes nothing, but a release there still lets the button go, or it would stay
  // down for good: after the press at 70, 20 a release at 90, 20 gives {70, 20, 0}.
  const Case cases[] = {
      {"a click",
       {{{A::press, 1, 10, 5}, {10, 5, 1}, true}, {{A::release, 1, 12, 6}, {12, 6, 0}, true}}},
      {"both buttons",
       {{{A::press, 1, 10, 5}, {10, 5, 1}, true},
        {{A::press, 2, 10, 5}, {10, 5, 3}, true},
        {{A::release, 1, 10, 5}, {10, 5, 2}, true},
        {{A::release, 2, 10, 5}, {10, 5, 0}, true}}},
      {"an X10 release lets every button go",
       {{{A::press, 1, 4, 4}, {4, 4, 1}, true},
        {{A::press, 2, 4, 4}, {4, 4, 3}, true},
        {{A::release, 0, 4, 4}, {4, 4, 0}, true}}},
      {"a press outside the screen is no press",
       {{{A::press, 1, 2, 29}, {1, 1, 0}, false},
        {{A::release, 1, 2, 29}, {1, 1, 0}, false},
        {{A::press, 1, 95, 5}, {1, 1, 0}, false},
        {{A::press, 2, 81, 25}, {1, 1, 0}, false}}},
      {"a release outside lets go where the pointer was last inside",
       {{{A::press, 1, 70, 20}, {70, 20, 1}, true}, {{A::release, 1, 90, 20}, {70, 20, 0}, true}}},
      {"the middle button is not the PC's",
       {{{A::press, 4, 7, 7}, {1, 1, 0}, false}, {{A::release, 4, 7, 7}, {1, 1, 0}, false}}},
      {"motion inside moves the pointer, outside not",
       {{{A::move, 0, 33, 3}, {33, 3, 0}, true}, {{A::move, 0, 99, 3}, {33, 3, 0}, false}}},
  };
  for (const Case& c : cases) {
    // One state runs through all steps of a case, so each expected state builds on the steps
    // before it, and the order of the steps matters.
    MouseState state;
    for (const Step& step : c.steps) {
      // This call also moves the state on, so it has to come before the comparison below.
      EXPECT_EQ(applyMouseReport(state, step.report), step.changed) << c.name;
      EXPECT_EQ(state, step.after) << c.name;
    }
  }
}

// The decoder and the driver's state together, on the bytes of a whole gesture.
std::vector<MouseState> statesAfter(const std::string& bytes) {
  InputDecoder decoder;
  decoder.feed(bytes);
  MouseState state;
  std::vector<MouseState> states;
  // Only reports that had an effect add a state, so a gesture wholly outside the screen gives an
  // empty list. Keys are passed over.
  for (const InputEvent& event : decoder.events)
    if (const MouseReport* report = std::get_if<MouseReport>(&event))
      if (applyMouseReport(state, *report)) states.push_back(state);
  return states;
}

// The X10 bytes are read by taking 32 off each: a space is code 0, a left press, and # is 3, a
// release. The quote and = are column 2 and row 29, z is column 90, \x7f and % are 95 and 5, l and
// 9 are 76 and 25. The releases outside add no state either, because no button was down.
TEST(MouseDriverState, WholeGesturesAsXtermAndTmuxSendThem) {
  // xterm (SGR): left, then right, then left up and right up over a link at 10, 5.
  EXPECT_EQ(statesAfter("\033[<0;10;5M\033[<2;10;5M\033[<0;10;5m\033[<2;10;5m"),
            (std::vector<MouseState>{{10, 5, 1}, {10, 5, 3}, {10, 5, 2}, {10, 5, 0}}));
  // tmux (X10) in a 100 x 30 terminal: clicks at 2, 29 and 90, 29 and 95, 5 are none.
  EXPECT_EQ(statesAfter("\033[M \"=\033[M#\"=\033[M z=\033[M#z=\033[M \x7f%\033[M#\x7f%"),
            std::vector<MouseState>{});
  // A click at 76, 25 is one.
  EXPECT_EQ(statesAfter("\033[M l9\033[M#l9"), (std::vector<MouseState>{{76, 25, 1}, {76, 25, 0}}));
}

}  // namespace
}  // namespace qv
