// The terminal input decoder on the bytes that xterm, tmux, rxvt and the Linux console send.
#include "platform/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

std::vector<Key> keysOf(InputDecoder& decoder) {
  std::vector<Key> out;
  for (const InputEvent& event : decoder.events)
    if (const Key* key = std::get_if<Key>(&event)) out.push_back(*key);
  decoder.events.clear();
  return out;
}

std::vector<Key> decodeKeys(const std::string& bytes) {
  InputDecoder decoder;
  decoder.feed(bytes);
  decoder.timeOut();
  return keysOf(decoder);
}

std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    if (!text.empty()) text += ' ';
    text += std::to_string(key.character) + "," + std::to_string(key.scanCode);
    if (key.pasted) text += "p";
  }
  return text;
}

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

TEST(InputDecoder, EveryKeyIsOneKeyWithItsPcCode) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* keys;
  };
  const Case cases[] = {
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
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(decodeKeys(c.bytes)), c.keys) << c.name;
}

TEST(InputDecoder, EscapeAloneWaitsForTheDelay) {
  InputDecoder decoder;
  decoder.feed("\033");
  EXPECT_TRUE(decoder.waiting());
  EXPECT_TRUE(decoder.events.empty());
  decoder.timeOut();
  EXPECT_EQ(describe(keysOf(decoder)), "27,0");
  EXPECT_FALSE(decoder.waiting());

  // The start of a sequence that ends there is Alt and the character.
  for (const auto& [bytes, key] : {std::pair<std::string, std::string>{"\033[", "0,26"},
                                   {"\033O", "0,24"},
                                   {"\033\033", "0,1"}}) {
    decoder.feed(bytes);
    EXPECT_TRUE(decoder.events.empty()) << key;
    decoder.timeOut();
    EXPECT_EQ(describe(keysOf(decoder)), key);
  }
}

TEST(InputDecoder, SequencesSplitAcrossReadsAreOneKey) {
  for (const std::string bytes :
       {"\033[15;5~", "\033OP", "\033[<0;12;7M", "\xc3\xa9", "\033[[B", "\033[M !!"}) {
    InputDecoder whole;
    whole.feed(bytes);
    InputDecoder split;
    for (char c : bytes)
      split.feed(std::string(1, c));
    EXPECT_EQ(split.events, whole.events) << bytes;
    EXPECT_EQ(split.events.size(), 1u) << bytes;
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
  EXPECT_EQ(split.events, whole.events);
  EXPECT_EQ(describe(keysOf(whole)), "0,0 113,0");
}

TEST(InputDecoder, SequencesOfTheTerminalsDescriptionComeFirst) {
  InputDecoder decoder({{"\033[25~", extendedKey(59)}, {"\033\t", extendedKey(15)}});
  decoder.feed("\033[25~\033\t\033[24~");
  EXPECT_EQ(describe(keysOf(decoder)), "0,59 0,15 0,134");
}

TEST(InputDecoder, PastedTextIsMarkedAndKeepsItsLineEnds) {
  InputDecoder decoder;
  decoder.feed("j\033[200~Quit\r\nnow \xc3\xa9\033[A\033[201~j");
  EXPECT_EQ(describe(keysOf(decoder)),
            "106,0 81,0p 117,0p 105,0p 116,0p 13,0p 10,0p 110,0p 111,0p 119,0p 32,0p 130,0p "
            "27,0p 91,0p 65,0p 106,0");

  // The end marker may come in pieces.
  decoder.feed("\033[200~ab\033[2");
  EXPECT_EQ(describe(keysOf(decoder)), "97,0p 98,0p");
  decoder.feed("01~c");
  EXPECT_EQ(describe(keysOf(decoder)), "99,0");
}

// Every way of cutting the end marker into reads, with the Escape delay passing between
// the pieces (a paste over a slow link): the paste still ends there, and the key after it is
// typed, not pasted.
TEST(InputDecoder, ThePasteEndsWhereverItsEndMarkerIsCutAndHoweverLateItsRestComes) {
  const std::string end = "\033[201~";
  for (unsigned cuts = 0; cuts < (1u << (end.size() - 1)); ++cuts) {
    InputDecoder decoder;
    decoder.feed("\033[200~ab");
    std::string piece(1, end[0]);
    std::string pieces = "[" + std::to_string(cuts) + "]";
    for (std::size_t i = 1; i <= end.size(); ++i) {
      if (i == end.size() || (cuts & (1u << (i - 1)))) {
        decoder.feed(piece);
        decoder.timeOut();
        pieces += " " + std::to_string(piece.size());
        piece.clear();
      }
      if (i < end.size()) piece += end[i];
    }
    EXPECT_FALSE(decoder.inPaste()) << pieces;
    decoder.feed("c");
    EXPECT_EQ(describe(keysOf(decoder)), "97,0p 98,0p 99,0") << pieces;
  }
}

TEST(InputDecoder, APasteWhoseEndNeverComesEndsWhenTheSilenceIsLong) {
  struct Case {
    const char* name;
    std::string bytes;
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
    EXPECT_TRUE(decoder.inPaste()) << c.name;
    decoder.endPaste();
    EXPECT_FALSE(decoder.inPaste()) << c.name;
    EXPECT_FALSE(decoder.waiting()) << c.name;
    EXPECT_EQ(describe(keysOf(decoder)), c.pasted) << c.name;
    decoder.feed("q\033[A");
    EXPECT_EQ(describe(keysOf(decoder)), "113,0 0,72") << c.name;
  }
}

TEST(InputDecoder, AHugePasteKeepsOnlyItsFirstKeys) {
  InputDecoder decoder;
  decoder.feed("\033[200~" + std::string(InputDecoder::maxPastedKeys + 500, 'x') + "\033[201~q");
  const std::vector<Key> keys = keysOf(decoder);
  ASSERT_EQ(keys.size(), InputDecoder::maxPastedKeys + 1);
  EXPECT_TRUE(keys[InputDecoder::maxPastedKeys - 1].pasted);
  EXPECT_EQ(keys.back(), charKey('q'));
}

TEST(InputDecoder, MouseReportsInTheSgrAndX10Encodings) {
  using A = MouseReport::Action;
  auto x10 = [](int code, int column, int row) {
    return std::string("\033[M") + static_cast<char>(32 + code) + static_cast<char>(32 + column) +
           static_cast<char>(32 + row);
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<MouseReport> reports;
  };
  const Case cases[] = {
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
  };
  for (const Case& c : cases)
    EXPECT_EQ(reportsOf(c.bytes), c.reports) << c.name;
}

TEST(MouseDriverState, ReportsMoveTheStateAsThePcDriverSawIt) {
  using A = MouseReport::Action;
  struct Step {
    MouseReport report;
    MouseState after;
    bool changed;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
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
    MouseState state;
    for (const Step& step : c.steps) {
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
  for (const InputEvent& event : decoder.events)
    if (const MouseReport* report = std::get_if<MouseReport>(&event))
      if (applyMouseReport(state, *report)) states.push_back(state);
  return states;
}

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
