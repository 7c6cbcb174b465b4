// The real program in a pseudo-terminal, checked on the bytes it writes and the screen libvterm
// makes of them: texts shown before long work and the bell reach the terminal in time, keys
// pressed while the terminal is too small do nothing, and a slow link's split Escape sequence
// stays one key; a terminal whose locale is not UTF-8 gets its own character set.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <span>
#include <string>
#include <thread>

#include "shell/program.h"
#include "tests/e2e/vterm_harness.h"
#include "tests/support/model_platform.h"

namespace qv::e2e {
namespace {

// DOC.TXT of 60 lines, "LINK" on line 1 (columns 1-4) a link to line 40; NEW.TXT a new text
// file; LOST.QVF names a text file that is not there.
class ReaderTerminal : public ::testing::Test {
 protected:
  ReaderTerminal() {
    std::ofstream text("DOC.TXT", std::ios::binary);
    for (int n = 1; n <= 60; ++n)
      text << (n == 1 ? std::string("LINK to line forty") : "line " + std::to_string(n)) << "\r\n";
    std::ofstream("DOC.QVF", std::ios::binary) << "DOC.TXT\r\n60\r\n1\r\n1\r\n1\r\n4\r\n39\r\n";
    std::ofstream("NEW.TXT", std::ios::binary) << "a new text\r\nof two lines\r\n";
    std::ofstream("LOST.QVF", std::ios::binary) << "GONE.TXT\r\n2\r\n0\r\n";
    // A box, a letter with an accent and a smiley: ╔══╗ café ☺
    std::ofstream("BOX.TXT", std::ios::binary) << "\xC9\xCD\xCD\xBB caf\x82 \x01\r\n\r\n";
    std::ofstream("BOX.QVF", std::ios::binary) << "BOX.TXT\r\n2\r\n0\r\n";
  }

  // Answers the colour questions (monochrome, content) and waits for the page.
  static void startUp(VtermTerminal& t) {
    ASSERT_TRUE(t.waitForText("Do you have a color monitor (Y/N)?")) << t.screenText();
    t.send("n");
    ASSERT_TRUE(t.waitForText("Is this OK (Y/N)?")) << t.screenText();
    t.send("y");
  }
  static bool pageShown(VtermTerminal& t) {
    return t.waitUntil([&] { return t.row(25) == commandBar; });
  }

  test::TempDir dir;
};

TEST_F(ReaderTerminal, TextsBeforeLongWorkReachTheTerminalBeforeThePage) {
  VtermTerminal t({builtProgram("quorvane")});
  startUp(t);
  ASSERT_TRUE(t.waitForText("File type?")) << t.screenText();
  t.send("1");
  ASSERT_TRUE(t.waitForText("File name?")) << t.screenText();
  t.send("NEW.TXT\r");
  ASSERT_TRUE(pageShown(t)) << t.screenText();
  const std::size_t examining = t.output.find("Examining file. Please wait.");
  const std::size_t loading = t.output.find("Loading data. Please wait.");
  const std::size_t page = t.output.find("of two lines");
  ASSERT_NE(examining, std::string::npos) << "never written";
  ASSERT_NE(loading, std::string::npos) << "never written";
  EXPECT_LT(examining, loading);
  EXPECT_LT(loading, page);
}

TEST_F(ReaderTerminal, TheBellOfAnAbortRingsBeforeItsMessageAndTheStatusIsOne) {
  VtermTerminal t({builtProgram("quorvane"), "LOST"});
  startUp(t);
  const int status = t.waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::size_t bell = t.output.find('\a');
  const std::size_t message = t.output.find("is missing. Program aborting.");
  ASSERT_NE(bell, std::string::npos) << "no bell was sent";
  ASSERT_NE(message, std::string::npos) << t.screenText();
  EXPECT_LT(bell, message);
  EXPECT_EQ(t.screenText().find("color monitor"), std::string::npos) << t.screenText();
}

TEST_F(ReaderTerminal, KeysPressedWhileTheTerminalIsTooSmallDoNothing) {
  VtermTerminal t({builtProgram("quorvane"), "DOC"});
  startUp(t);
  ASSERT_TRUE(pageShown(t)) << t.screenText();
  t.resize(20, 70);
  ASSERT_TRUE(t.waitForText("needs a terminal of at least 80 x 25")) << t.screenText();
  t.send("u");        // would remove the link under the cursor
  t.send("\033[6~");  // would page down
  t.send("\033[C");   // would move the cursor
  t.resize(25, 80);
  ASSERT_TRUE(pageShown(t)) << t.screenText();
  t.send("\033[B");  // the sentinel: Down moves the cursor to row 2
  ASSERT_TRUE(t.waitUntil([&] { return t.cursorRow() == 2; })) << t.screenText();
  EXPECT_EQ(t.cursorColumn(), 1) << "Right was carried out";
  EXPECT_EQ(t.row(1), "LINK to line forty") << "the page moved";
  EXPECT_EQ(t.cell(1, 1).background, 7) << "the link was removed";
  t.send("q");  // no changes, so no question
  const int status = t.waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << t.screenText();
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ReaderTerminal, AnEscapeSequenceSplitByASlowLinkStaysOneKey) {
  struct Case {
    const char* escdelay;  ///< none: the default
    std::chrono::milliseconds gap;
  };
  const Case cases[] = {{nullptr, 60ms}, {"300", 200ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escdelay ? c.escdelay : "default");
    std::vector<std::string> argv = {"/usr/bin/env"};
    if (c.escdelay) argv.push_back(std::string("ESCDELAY=") + c.escdelay);
    argv.push_back(builtProgram("quorvane"));
    argv.push_back("DOC");
    VtermTerminal t(argv);
    startUp(t);
    ASSERT_TRUE(pageShown(t)) << t.screenText();
    t.send("\033");
    std::this_thread::sleep_for(c.gap);
    t.send("OD");  // Left in application mode: from column 1 to column 80
    ASSERT_TRUE(t.waitUntil([&] { return t.cursorColumn() == 80; })) << t.screenText();
    EXPECT_EQ(t.row(25), commandBar) << "D was taken for Disk";
  }
}

// The page that curses draws again after the terminal was too small has the colours of the
// page before: the message's grey stays the message's.
TEST_F(ReaderTerminal, AfterTheTerminalWasTooSmallThePageHasItsColours) {
  VtermTerminal t({builtProgram("quorvane"), "DOC"});
  ASSERT_TRUE(t.waitForText("Do you have a color monitor (Y/N)?")) << t.screenText();
  t.send("y");  // bright white text on black
  ASSERT_TRUE(t.waitForText("Is this OK (Y/N)?")) << t.screenText();
  t.send("y");
  ASSERT_TRUE(pageShown(t)) << t.screenText();
  const VtermCell before = t.cell(2, 1);
  t.resize(20, 70);
  ASSERT_TRUE(t.waitForText("needs a terminal of at least 80 x 25")) << t.screenText();
  t.resize(25, 80);
  ASSERT_TRUE(pageShown(t)) << t.screenText();
  const VtermCell after = t.cell(2, 1);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.foreground, before.foreground) << "row 2 in the message's colour";
  EXPECT_EQ(after.background, before.background);
}

// Keys sent one at a time (each after the update of the one before) or in one write.
struct Burst {
  const char* what;
  std::string keys;
  bool oneAtATime;
};

std::string times(const std::string& key, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i)
    keys += key;
  return keys;
}

const std::string up = "\033OA";
const std::string down = "\033OB";
const std::string pageUp = "\033[5~";
const std::string pageDown = "\033[6~";

// Every cell of the screen: its characters, colours and reverse video.
std::string cellsOf(const VtermTerminal& t) {
  std::string cells;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const VtermCell cell = t.cell(r, c);
      cells += cell.text + static_cast<char>('A' + cell.foreground + 1) +
               static_cast<char>('A' + cell.background + 1) + (cell.reverse ? "r" : "") +
               (cell.bold ? "b" : "");
    }
    cells += "\n";
  }
  return cells;
}

// What the terminal shows after each burst of keys is what a whole new drawing of the page
// (after a resize) shows.
void expectScreensAsDrawnAnew(VtermTerminal& t, std::span<const Burst> bursts) {
  // Until the terminal has been quiet for a while.
  const auto quiet = [&](std::chrono::milliseconds gap) {
    for (std::size_t size = std::string::npos; size != t.output.size();) {
      size = t.output.size();
      t.waitUntil([] { return false; }, gap);
    }
  };
  int columns = 80;
  for (const Burst& burst : bursts) {
    SCOPED_TRACE(burst.what);
    if (burst.oneAtATime) {
      for (std::size_t at = 0; at < burst.keys.size();) {
        // One key: an Escape sequence up to its final letter, or "~", or "M" of a wheel notch.
        std::size_t end = at + 1;
        while (end < burst.keys.size() && burst.keys[end] != '\033')
          ++end;
        const std::size_t before = t.output.size();
        t.send(burst.keys.substr(at, end - at));
        at = end;
        // (which reads on until the terminal has been quiet for a moment)
        t.waitUntil([&] { return t.output.size() > before; }, 300ms);
      }
    } else {
      t.send(burst.keys);
    }
    quiet(150ms);
    const std::string shown = cellsOf(t);
    const std::string rows = t.screenText();
    // A terminal of another size gets the whole page again.
    columns = columns == 80 ? 81 : 80;
    t.resize(25, columns);
    quiet(150ms);
    EXPECT_EQ(cellsOf(t), shown) << "after the keys:\n"
                                 << rows << "drawn anew:\n"
                                 << t.screenText();
  }
}

// Rows scrolled in one at a time, several at once and back again, in a text whose rows look
// alike (empty, the same words twice in a row, the same words in other places, the start of
// them), so that a row that comes in is often one that was there before.
TEST_F(ReaderTerminal, ScrolledRowsAreThoseOfAPageDrawnAnew) {
  std::ofstream text("ALIKE.TXT", std::ios::binary);
  const char* const kinds[] = {"the same words", "the same words", "", "the same", "= = = = ="};
  for (int n = 1; n <= 150; ++n)
    text << (n % 7 == 0 ? "line " + std::to_string(n) : std::string(kinds[n % 5])) << "\r\n";
  text.close();
  std::ofstream("ALIKE.QVF", std::ios::binary) << "ALIKE.TXT\r\n150\r\n0\r\n";
  const Burst bursts[] = {
      {"Down past the foot", times(down, 26), true},
      {"Up past the head", times(up, 26), true},
      {"Down held", times(down, 30), false},
      {"the wheel down and up", "\033[<65;10;10M\033[<65;10;10M\033[<64;10;10M", true},
      {"End, then Up", "\033OF" + times(up, 26), true},
      {"Page Up, then Down", pageUp + times(down, 25), true},
  };
  VtermTerminal t({builtProgram("quorvane"), "ALIKE"});
  startUp(t);
  ASSERT_TRUE(pageShown(t)) << t.screenText();
  expectScreensAsDrawnAnew(t, bursts);
}

// Ctrl+Z after keys that scrolled: here no shell can continue the program, so it takes the
// terminal again at once, and curses, coming back, draws what it holds before the page is
// drawn anew. That is the page of the moment, not the one before the scrolls.
TEST_F(ReaderTerminal, ComingBackAfterCtrlZCursesDrawsThePageOfTheMoment) {
  VtermTerminal t({builtProgram("quorvane"), "DOC"});
  startUp(t);
  ASSERT_TRUE(pageShown(t)) << t.screenText();
  t.send(times(down, 23));  // the cursor to row 24
  ASSERT_TRUE(t.waitUntil([&] { return t.cursorRow() == 24; })) << t.screenText();
  for (int n = 25; n <= 27; ++n) {  // then rows scrolled in, one key at a time
    t.send(down);
    ASSERT_TRUE(t.waitUntil([&] { return t.row(24) == "line " + std::to_string(n); }))
        << t.screenText();
  }
  const std::size_t before = t.output.size();
  t.send("\x1a");
  t.send(down);  // the sentinel: one more row scrolled in
  ASSERT_TRUE(t.waitUntil([&] { return t.row(24) == "line 28"; })) << t.screenText();
  // From taking the terminal again to the page drawn anew, which clears the screen first.
  const std::string after = t.output.substr(before);
  const std::size_t back = after.find("\033[?1049h");
  ASSERT_NE(back, std::string::npos) << "the terminal was not taken again";
  const std::string clear = "\033[H\033[2J";
  const std::size_t cursesClear = after.find(clear, back);
  ASSERT_NE(cursesClear, std::string::npos) << "curses drew nothing coming back";
  const std::size_t pageClear = after.find(clear, cursesClear + clear.size());
  const std::string curses = after.substr(cursesClear, pageClear - cursesClear);
  EXPECT_NE(curses.find("line 27"), std::string::npos) << curses;
}

// The terminals whose pages the presenter sends itself: each way of showing colours, and the
// line-drawing set of a terminal whose character set has no boxes.
struct TerminalKind {
  const char* name;
  const char* term;
  const char* locale;  ///< LC_ALL, or none
};

class ReaderTerminalPages : public ReaderTerminal,
                            public ::testing::WithParamInterface<TerminalKind> {};

// Pages of boxes, link words and rows that look alike (so that curses, left to itself, would
// take rows for ones it showed elsewhere), paged up and down a page at a time, a cursor that
// goes over the link words, the help screen over the page and back, and scrolls in between:
// every screen is what a page drawn anew shows.
TEST_P(ReaderTerminalPages, PagesAreThoseOfAPageDrawnAnew) {
  std::ofstream text("PAGES.TXT", std::ios::binary);
  const char* const kinds[] = {
      "\xC9\xCD\xCD\xCD\xCD\xBB the same words", "\xBA    \xBA the same words", "",
      "\xC8\xCD\xCD\xCD\xCD\xBC the same", "LINK \xB3 \xC4\xC4 \xB1\xDB = = ="};
  std::string links;
  int linkCount = 0;
  for (int n = 1; n <= 200; ++n) {
    text << (n % 11 == 0 ? "line " + std::to_string(n) : std::string(kinds[n % 5])) << "\r\n";
    // A link on "LINK" of every row of that kind, to a line further on.
    if (n % 5 == 4 && n % 11 != 0) {
      links += std::to_string(n) + "\r\n1\r\n4\r\n" + std::to_string(1 + (n + 37) % 199) + "\r\n";
      ++linkCount;
    }
  }
  text.close();
  std::ofstream("PAGES.QVF", std::ios::binary) << "PAGES.TXT\r\n200\r\n"
                                               << linkCount << "\r\n"
                                               << links;
  const TerminalKind kind = GetParam();
  std::vector<std::string> argv = {"/usr/bin/env"};
  if (kind.locale) argv.push_back(std::string("LC_ALL=") + kind.locale);
  argv.push_back(builtProgram("quorvane"));
  argv.push_back("PAGES");
  VtermTerminal t(argv, 25, 80, kind.term);
  // The colour answers: a colour monitor, its colours.
  ASSERT_TRUE(t.waitForText("Do you have a color monitor (Y/N)?")) << t.screenText();
  t.send("y");
  ASSERT_TRUE(t.waitForText("Is this OK (Y/N)?")) << t.screenText();
  t.send("y");
  ASSERT_TRUE(pageShown(t)) << t.screenText();
  const Burst bursts[] = {
      {"Page Down, then Page Up", times(pageDown, 4) + times(pageUp, 2), true},
      {"the cursor over the link words, then Up past the head",
       pageDown + times(down, 12) + times(up, 28), true},
      {"the help screen over the page", "?", true},
      {"the page again, End and Page Up", " \033OF" + times(pageUp, 3), true},
      {"Page Up held", times(pageUp, 6), false},
      {"Home, then Page Down and Down past the foot", "\033OH" + pageDown + times(down, 26), true},
  };
  expectScreensAsDrawnAnew(t, bursts);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReaderTerminalPages,
    ::testing::Values(TerminalKind{"sixteenColours", "xterm-256color", nullptr},
                      TerminalKind{"directColours", "xterm-direct", nullptr},
                      TerminalKind{"eightColours", "xterm", nullptr},
                      TerminalKind{"noColours", "vt100", nullptr},
                      TerminalKind{"lineDrawingSet", "xterm-256color", "C"}),
    [](const ::testing::TestParamInfo<TerminalKind>& kind) { return kind.param.name; });

// A terminal without colours (vt100) tells link words from normal text by reverse video
// whatever the colour answer: after Y they are bright cyan on black, which has no other form.
TEST_F(ReaderTerminal, WithoutColoursLinkWordsAreInReverseVideoAfterEitherAnswer) {
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    VtermTerminal t({builtProgram("quorvane"), "DOC"}, 25, 80, "vt100");
    ASSERT_TRUE(t.waitForText("Do you have a color monitor (Y/N)?")) << t.screenText();
    t.send(answer);
    ASSERT_TRUE(t.waitForText("Is this OK (Y/N)?")) << t.screenText();
    t.send("y");
    ASSERT_TRUE(t.waitForText("LINK to line forty")) << t.screenText();
    for (int c = 1; c <= 4; ++c)
      EXPECT_TRUE(t.cell(1, c).reverse) << "column " << c;
    EXPECT_FALSE(t.cell(1, 6).reverse) << "normal text";
    EXPECT_FALSE(t.cell(2, 1).reverse) << "normal text";
    t.send("q");
    t.waitForExit();
  }
}

// Under LC_ALL=C the terminal's set is ASCII: the boxes of the title and of the text are drawn
// with its line-drawing set (the double lines as single ones, the only kind it has), what ASCII
// lacks is "?", the last screen printed after the end has the boxes' plain forms, and not one
// byte of UTF-8 reaches the terminal.
TEST_F(ReaderTerminal, AnAsciiTerminalGetsTheLineDrawingSetAndNoUtf8) {
  VtermTerminal t({"/usr/bin/env", "LC_ALL=C", builtProgram("quorvane"), "BOX"});
  ASSERT_TRUE(t.waitForText("Quorvane Generator")) << t.screenText();
  const std::string title = t.screenText();
  EXPECT_NE(title.find("\u2502 Quorvane Generator \u2502"), std::string::npos) << title;  // │
  EXPECT_NE(title.find("\u250C\u2500\u2500\u2500"), std::string::npos) << title;  // ┌───
  EXPECT_NE(t.output.find("\033(0"), std::string::npos) << "the line-drawing set never chosen";
  startUp(t);
  ASSERT_TRUE(t.waitForText("caf?")) << t.screenText();
  EXPECT_EQ(t.row(1), "\u250C\u2500\u2500\u2510 caf? ?");  // ┌──┐
  // Esc at "Press space bar to continue." ends the program, and the last screen is printed on
  // the terminal's own screen: in plain ASCII, no line-drawing set there.
  t.send("Szzz\r");
  ASSERT_TRUE(t.waitForText("String not found.")) << t.screenText();
  t.send("\033");
  const int status = t.waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << t.screenText();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(t.altScreen);
  EXPECT_NE(t.output.find("+--+ caf? ?"), std::string::npos) << t.screenText();
  const auto utf8 = std::find_if(t.output.begin(), t.output.end(),
                                 [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  EXPECT_EQ(utf8, t.output.end()) << "a byte beyond ASCII at "
                                  << std::distance(t.output.begin(), utf8) << " of "
                                  << t.output.size();
}

}  // namespace
}  // namespace qv::e2e
