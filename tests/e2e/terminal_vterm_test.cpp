// The presenter, the key decoder and the mouse on a real terminal emulator (libvterm in a
// pseudo-terminal, TERM=xterm-256color, 80 x 25), through the demonstration program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "shell/program.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

constexpr const char* demo = "present_demo";

class VtermDemo : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(t.waitForText("MOUSE PRESENT")) << t.screenText(); }

  /// Sends the bytes of one key and waits for the demo's echo of it; the echo ("c,s").
  std::string keyFor(const std::string& bytes) {
    t.send(bytes);
    const std::string prefix = "KEY " + std::to_string(++keysSent) + ": ";
    if (!t.waitForText(prefix)) return "no key for " + bytes;
    const std::string row = t.row(23);
    return row.substr(row.find(prefix) + prefix.size());
  }

  void expectRestored() {
    EXPECT_FALSE(t.altScreen) << "still on the alternate screen";
    EXPECT_TRUE(t.lineEditing()) << "the terminal left raw";
    EXPECT_TRUE(t.cursorVisible);
    EXPECT_EQ(t.mouseMode, VTERM_PROP_MOUSE_NONE);
    EXPECT_EQ(t.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    const std::size_t on = t.output.rfind("\033[?2004h");
    const std::size_t off = t.output.rfind("\033[?2004l");
    ASSERT_NE(on, std::string::npos) << "bracketed paste never on";
    EXPECT_TRUE(off != std::string::npos && off > on) << "bracketed paste left on";
  }

  VtermTerminal t{{builtProgram(demo)}};
  int keysSent = 0;
};

TEST_F(VtermDemo, PageShowsColoursBoxCharactersCommandBarAndBlockCursor) {
  EXPECT_TRUE(t.altScreen);
  EXPECT_EQ(t.row(1), "╔══════════════════════════════╗");
  EXPECT_EQ(t.row(2), "║     Quorvane Generator     ║");
  EXPECT_EQ(t.row(3), "╚══════════════════════════════╝");
  EXPECT_EQ(t.row(25), commandBar);

  const VtermCell text = t.cell(5, 1);
  EXPECT_EQ(text.text, "A");
  EXPECT_EQ(text.foreground, 15) << "bright white";
  EXPECT_EQ(text.background, 0);
  const int link = static_cast<int>(t.row(5).find("LINKWORD")) + 1;
  for (int c = link; c < link + 8; ++c) {
    EXPECT_EQ(t.cell(5, c).foreground, 0) << "column " << c;
    EXPECT_EQ(t.cell(5, c).background, 7) << "column " << c;
  }
  EXPECT_EQ(t.cell(5, link + 8).background, 0);

  EXPECT_EQ(t.cell(25, 1).foreground, 11) << "message line in yellow";
  EXPECT_EQ(t.cell(25, 39).text, "<");
  EXPECT_EQ(t.cell(25, 39).foreground, 7) << "<B>ack dimmed";

  EXPECT_TRUE(t.cursorVisible);
  EXPECT_EQ(t.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(t.cursorRow(), 1);
  EXPECT_EQ(t.cursorColumn(), 1);
}

TEST_F(VtermDemo, PcColourNumbersBecomeTheirTerminalColours) {
  // PC 1 blue is ANSI 4, PC 4 red is ANSI 1, PC 3 cyan ANSI 6, PC 6 brown ANSI 3.
  constexpr int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(t.cell(24, 1 + pc).foreground, ansi[pc]) << "foreground " << pc;
    EXPECT_EQ(t.cell(24, 1 + pc).background, 0);
  }
  for (int pc = 0; pc < 8; ++pc)
    EXPECT_EQ(t.cell(24, 17 + pc).background, ansi[pc]) << pc;
}

TEST_F(VtermDemo, ControlBytesShowAsTheirGraphicForms) {
  EXPECT_EQ(t.row(24).substr(t.row(24).find("h ") + 2), "☺☻♥⌂█░");
}

TEST_F(VtermDemo, EveryCommandKeyArrivesAsItsPcCode) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* code;
  };
  const Case cases[] = {
      {"Up", "\033[A", "0,72"},
      {"Up (keypad)", "\033OA", "0,72"},
      {"Down", "\033[B", "0,80"},
      {"Right", "\033[C", "0,77"},
      {"Left", "\033[D", "0,75"},
      {"Left (keypad)", "\033OD", "0,75"},
      {"PgUp", "\033[5~", "0,73"},
      {"PgDn", "\033[6~", "0,81"},
      {"Home", "\033[H", "0,71"},
      {"Home (keypad)", "\033OH", "0,71"},
      {"Home (vt)", "\033[1~", "0,71"},
      {"End", "\033[F", "0,79"},
      {"End (keypad)", "\033OF", "0,79"},
      {"End (vt)", "\033[4~", "0,79"},
      {"Ctrl+PgUp", "\033[5;5~", "0,132"},
      {"Ctrl+PgDn", "\033[6;5~", "0,118"},
      {"Ctrl+Home", "\033[1;5H", "0,119"},
      {"Ctrl+End", "\033[1;5F", "0,117"},
      {"Insert", "\033[2~", "0,82"},
      {"Delete", "\033[3~", "0,83"},
      {"Enter", "\r", "13,0"},
      {"Ctrl+J", "\n", "10,0"},
      {"Backspace", "\x7f", "8,0"},
      {"Ctrl+H", "\b", "8,0"},
      {"Esc alone", "\033", "27,0"},
      {"Alt+L", "\033l", "0,38"},
      {"Alt+D", "\033d", "0,32"},
      {"Alt+M", "\033M", "0,50"},
      {"Alt+J", "\033j", "0,36"},
      {"Alt+B", "\033b", "0,48"},
      {"Alt+U", "\033u", "0,22"},
      {"Alt+Q", "\033Q", "0,16"},
      {"Alt+S", "\033s", "0,31"},
      {"Ctrl+L", "\x0c", "12,0"},
      {"Ctrl+D", "\x04", "4,0"},
      {"Ctrl+B", "\x02", "2,0"},
      {"Ctrl+U", "\x15", "21,0"},
      {"Ctrl+Q", "\x11", "17,0"},
      {"Ctrl+S", "\x13", "19,0"},
      {"Ctrl+C", "\x03", "3,0"},
      {"letter", "L", "76,0"},
      {"space", " ", "32,0"},
      {"typed e acute", "\xc3\xa9", "130,0"},
      {"F1", "\033OP", "0,59"},
      {"F10", "\033[21~", "0,68"},
      {"F12", "\033[24~", "0,134"},
      {"Shift+F1", "\033[1;2P", "0,84"},
      {"Alt+Up", "\033[1;3A", "0,152"},
      {"F13, which the PC lacked", "\033[25~", "0,0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyFor(c.bytes), c.code) << c.name;
}

// Ctrl+Z is no key: it suspends. Here no job-control shell could continue the program (its
// process group has none), so the system refuses the stop and the program takes the terminal
// again at once, the screen drawn anew, and the next key arrives as ever.
TEST_F(VtermDemo, CtrlZWhereNoShellCanContinueTheProgramGivesTheScreenBack) {
  const std::size_t before = t.output.size();
  t.send("\x1a");
  EXPECT_EQ(keyFor("L"), "76,0");
  const std::string after = t.output.substr(before);
  EXPECT_NE(after.find("\033[?1049l"), std::string::npos) << "the terminal was not given back";
  EXPECT_NE(after.find("\033[?1049h"), std::string::npos) << "the terminal was not taken again";
  EXPECT_TRUE(t.altScreen);
  EXPECT_EQ(t.mouseMode, VTERM_PROP_MOUSE_CLICK);
}

TEST_F(VtermDemo, MouseReportsReachTheDriver) {
  EXPECT_EQ(t.mouseMode, VTERM_PROP_MOUSE_CLICK);
  struct Case {
    std::string report;
    const char* state;
  };
  const Case cases[] = {
      {"\033[<0;1;1M", "MOUSE 1,1 1"},      // left pressed at the top left
      {"\033[<0;1;1m", "MOUSE 1,1 0"},      // and let go
      {"\033[<2;80;25M", "MOUSE 80,25 2"},  // right pressed at the bottom right
      {"\033[<0;80;25M", "MOUSE 80,25 3"},  // both down
      {"\033[<2;80;25m", "MOUSE 80,25 1"},
      {"\033[<0;40;12m", "MOUSE 40,12 0"},  // let go where the pointer went
  };
  for (const Case& c : cases) {
    t.send(c.report);
    EXPECT_TRUE(t.waitUntil([&] { return t.row(22) == c.state; })) << c.state << ": " << t.row(22);
  }
}

TEST_F(VtermDemo, KeysTypedWhileTheMouseIsReadAreKept) {
  t.send("\033[<0;5;5Mab\033[<0;5;5m");
  EXPECT_TRUE(t.waitUntil([&] { return t.row(22) == "MOUSE 5,5 0"; })) << t.row(22);
  EXPECT_TRUE(t.waitUntil([&] { return t.row(23) == "KEY 2: 98,0"; })) << t.row(23);
}

// The end marker of a paste cut in two, its rest long after the Escape delay (a paste over a
// slow link): the paste ends there, and the key after it is typed.
TEST_F(VtermDemo, APasteEndsWhenTheRestOfItsEndMarkerComesLate) {
  t.send("\033[200~ab\033[20");
  ASSERT_TRUE(t.waitUntil([&] { return t.row(23) == "KEY 2: 98,0p"; })) << t.row(23);
  std::this_thread::sleep_for(250ms);
  t.send("1~c");
  EXPECT_TRUE(t.waitUntil([&] { return t.row(23) == "KEY 3: 99,0"; })) << t.row(23);
}

// A paste whose end never comes (a lone start marker) ends after a long silence.
TEST_F(VtermDemo, APasteWithoutItsEndMarkerEndsAfterALongSilence) {
  t.send("\033[200~a");
  ASSERT_TRUE(t.waitUntil([&] { return t.row(23) == "KEY 1: 97,0p"; })) << t.row(23);
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  t.send("c");
  EXPECT_TRUE(t.waitUntil([&] { return t.row(23) == "KEY 2: 99,0"; })) << t.row(23);
}

TEST_F(VtermDemo, ScrollingMovesRowsOneToTwentyFourAndLeavesRowTwentyFive) {
  const std::string row6 = t.row(6);
  const std::string row5 = t.row(5);
  EXPECT_EQ(keyFor("u"), "117,0");
  EXPECT_EQ(t.row(5), row6);
  EXPECT_EQ(t.row(4), row5);
  EXPECT_EQ(t.cell(4, static_cast<int>(row5.find("LINKWORD")) + 1).background, 7);
  EXPECT_EQ(t.row(25), commandBar);
  EXPECT_EQ(keyFor("d"), "100,0");
  EXPECT_EQ(t.row(5), row5);
  EXPECT_EQ(t.row(25), commandBar);
}

TEST_F(VtermDemo, KeysTypedAheadCostOneUpdateAfterTheLast) {
  // Twenty keys in one write, as a held key or a slow link delivers them: the screens between
  // them are never sent, the one after the last always is.
  // Each update that writes the echo ends with curses' reset of the colours.
  const std::size_t before = t.output.size();
  t.send(std::string(20, 'z'));
  ASSERT_TRUE(t.waitForText("KEY 20: 122,0")) << t.screenText();
  int updates = 0;
  for (std::size_t at = t.output.find("\033[39;49m", before); at != std::string::npos;
       at = t.output.find("\033[39;49m", at + 1))
    ++updates;
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(t.row(23), "KEY 20: 122,0");
  EXPECT_EQ(t.row(25), commandBar);
}

TEST_F(VtermDemo, BellRingsTheTerminalBell) {
  const int before = t.bells;
  EXPECT_EQ(keyFor("b"), "98,0");
  EXPECT_TRUE(t.waitUntil([&] { return t.bells > before; }));
}

TEST_F(VtermDemo, SmallTerminalShowsAMessageUntilItIsResized) {
  t.resize(20, 70);
  EXPECT_TRUE(t.waitForText("needs a terminal of at least 80 x 25")) << t.screenText();
  t.resize(30, 100);
  EXPECT_TRUE(t.waitUntil([&] { return t.row(25) == commandBar; })) << t.screenText();
  EXPECT_EQ(t.row(1), "╔══════════════════════════════╗");
  EXPECT_EQ(t.row(26), "");
  EXPECT_EQ(t.cell(5, 81).text, " ");
}

TEST_F(VtermDemo, GraphicsModeAndBackRepaintsTheTextScreen) {
  t.send("g");
  // The picture covers the screen once it is shown (a key typed ahead would skip it).
  ASSERT_TRUE(t.waitUntil([&] { return t.row(25) != commandBar; })) << t.screenText();
  t.send("t");
  const std::size_t before = t.output.size();
  ASSERT_TRUE(t.waitForText("KEY 2: 116,0")) << t.screenText();
  // The whole page is sent again, not only the row that changed.
  EXPECT_NE(t.output.find("Quorvane Generator", before), std::string::npos);
  EXPECT_NE(t.output.find("PgUp Home", before), std::string::npos);
  EXPECT_EQ(t.row(25), commandBar);
}

TEST_F(VtermDemo, ProgramRunsOnTheNormalScreenAndThePageComesBack) {
  const std::size_t before = t.output.size();
  t.send("r");
  ASSERT_TRUE(t.waitForText("KEY 1: 114,0")) << t.screenText();
  const std::size_t ran = t.output.find("SHELL WAS HERE", before);
  ASSERT_NE(ran, std::string::npos);
  EXPECT_LT(t.output.rfind("\033[?1049l", ran), ran) << "the program ran on the normal screen";
  EXPECT_GT(t.output.rfind("\033[?2004l", ran), t.output.rfind("\033[?2004h", ran))
      << "the program ran without bracketed paste";
  EXPECT_NE(t.output.find("\033[?2004h", ran), std::string::npos) << "bracketed paste on again";
  EXPECT_TRUE(t.altScreen);
  EXPECT_EQ(t.mouseMode, VTERM_PROP_MOUSE_CLICK);
  EXPECT_EQ(t.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(t.row(1), "╔══════════════════════════════╗");
  EXPECT_EQ(t.row(25), commandBar);
}

TEST_F(VtermDemo, NormalEndRestoresTheTerminal) {
  t.send("q");
  const int status = t.waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expectRestored();
  EXPECT_EQ(t.screenText().find("LINKWORD"), std::string::npos) << "the page stayed on screen";
}

TEST_F(VtermDemo, UncaughtExceptionRestoresTheTerminal) {
  t.send("x");
  const int status = t.waitForExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  expectRestored();
}

class VtermSignal : public VtermDemo, public ::testing::WithParamInterface<int> {};

TEST_P(VtermSignal, SignalFromOutsideRestoresTheTerminalAndEnds) {
  t.signal(GetParam());
  const int status = t.waitForExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  expectRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, VtermSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

TEST(VtermTerminalKinds, TerminalWithoutMouseReportsHasNoMouse) {
  VtermTerminal t({builtProgram(demo)}, 25, 80, "vt100");
  ASSERT_TRUE(t.waitForText("MOUSE ABSENT")) << t.screenText();
  t.send("q");
  EXPECT_EQ(t.waitForExit(), 0);
}

TEST(VtermTerminalKinds, DumbTerminalIsRefusedWithAMessage) {
  VtermTerminal t({builtProgram(demo)}, 25, 80, "dumb");
  const int status = t.waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(t.output.find("cannot place the cursor"), std::string::npos) << t.output;
}

TEST(VtermTerminalKinds, EightColourTerminalShowsBrightColoursInBold) {
  VtermTerminal t({builtProgram(demo)}, 25, 80, "xterm");
  ASSERT_TRUE(t.waitForText("MOUSE PRESENT")) << t.screenText();
  EXPECT_EQ(t.cell(24, 1 + 14).foreground, 3) << "yellow is brown in bold";
  EXPECT_TRUE(t.cell(24, 1 + 14).bold);
  EXPECT_EQ(t.cell(24, 1 + 6).foreground, 3);
  EXPECT_FALSE(t.cell(24, 1 + 6).bold);
  t.send("q");
  EXPECT_EQ(t.waitForExit(), 0);
}

TEST(VtermTerminalKinds, DirectColourTerminalGetsTheVgaColours) {
  if (std::system("infocmp xterm-direct >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no terminal description for xterm-direct";
  VtermTerminal t({builtProgram(demo)}, 25, 80, "xterm-direct");
  ASSERT_TRUE(t.waitForText("MOUSE PRESENT")) << t.screenText();
  // libvterm 0.1.4 misreads the colour-space field of "38:2::R:G:B", so the colours are
  // read from what the program sent.
  EXPECT_NE(t.output.find("38:2::170:85:0m"), std::string::npos) << "brown";
  EXPECT_NE(t.output.find("38:2::85:85:255m"), std::string::npos) << "light blue";
  EXPECT_NE(t.output.find("48:2::0:0:170m"), std::string::npos) << "blue background";
  t.send("q");
  EXPECT_EQ(t.waitForExit(), 0);
}

}  // namespace
}  // namespace qv::e2e
