// A small program on the real terminal platform, for the end-to-end tests and the
// benchmarks: a page of text with a link word and the title's box, the command bar on row
// 25, and an echo of every key ("p" after a pasted one) and of the mouse. Keys: q ends, u and d
// scroll rows 1-24 up and down, g shows the framebuffer (graphics mode) and t returns to text, b
// rings the bell, r runs a shell command, x throws an exception that nobody catches.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/terminal/terminal_platform.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace {

// Thrown past main: nothing catches it, so std::terminate has to give the terminal back.
struct UncaughtCrash {};

void drawPage(qv::Program& p) {
  qv::TextScreen& s = p.screen;
  s.color(15, 0);
  s.clearTextArea();
  const std::string width(30, '\xCD');
  s.locate(1, 1);
  s.print("\xC9" + width + "\xBB");
  s.locate(2, 1);
  s.print("\xBA     Quorvane Generator     \xBA");
  s.locate(3, 1);
  s.print("\xC8" + width + "\xBC");
  s.locate(5, 1);
  s.print("A page of text in bright white on black, with a ");
  s.color(0, 7);
  s.print("LINKWORD");
  s.color(15, 0);
  s.print(" in it.");
  for (int row = 6; row <= 20; ++row) {
    s.locate(row, 1);
    s.print("Line " + std::to_string(row) + " of the demonstration page.");
  }
  // Every foreground on black, then white on every background.
  s.locate(24, 1);
  for (int colour = 0; colour < 16; ++colour) {
    s.color(colour, 0);
    s.print(std::string(1, static_cast<char>('A' + colour)));
  }
  for (int colour = 0; colour < 8; ++colour) {
    s.color(15, colour);
    s.print(std::string(1, static_cast<char>('a' + colour)));
  }
  s.color(15, 0);
  s.print(" \x01\x02\x03\x7F\xDB\xB0");
  qv::showMessage(p, qv::commandBar);
}

void echo(qv::Program& p, int row, const std::string& text) {
  p.screen.color(7, 0);
  p.screen.locate(row, 1);
  p.screen.print(text + std::string(80 - text.size(), ' '));
}

void placeBlockCursor(qv::Program& p) {
  p.screen.locate(1, 1);
  p.screen.setCursorShape(qv::CursorShape::block);
  p.screen.showCursor(true);
}

}  // namespace

int main() {
  try {
    qv::TerminalPlatform t;
    qv::Program p(qv::Platform{t.screen, t.keys, t.mouse, t.files, t.shell, t.video});
    p.view.legendText = qv::commandBar;
    p.view.commandBarText = qv::commandBar;
    p.colorMonitor = -1;
    const bool mouse = p.mouse.call(0) != 0;
    drawPage(p);
    echo(p, 21, mouse ? "MOUSE PRESENT" : "MOUSE ABSENT");
    placeBlockCursor(p);
    int count = 0;
    std::string lastMouse;
    for (;;) {
      if (const auto key = p.keys.poll()) {
        if (key->character == 'q') break;
        if (key->character == 'x') throw UncaughtCrash{};
        if (key->character == 'u') p.screen.scrollTextArea(1, 0x0F);
        if (key->character == 'd') p.screen.scrollTextArea(-1, 0x0F);
        if (key->character == 'b') p.screen.bell();
        if (key->character == 'r') p.interpreter.run("printf 'SHELL WAS HERE\\n'");
        if (key->character == 'g') p.video.setMode(0x12);
        if (key->character == 't') p.video.setMode(3);
        echo(p, 23,
             "KEY " + std::to_string(++count) + ": " + std::to_string(key->character) + "," +
                 std::to_string(key->scanCode) + (key->pasted ? "p" : ""));
        placeBlockCursor(p);
      }
      if (mouse) {
        const int buttons = p.mouse.call(3);
        const std::string state = "MOUSE " + std::to_string(p.mouse.call(1)) + "," +
                                  std::to_string(p.mouse.call(2)) + " " + std::to_string(buttons);
        if (state != lastMouse) {
          lastMouse = state;
          echo(p, 22, state);
          placeBlockCursor(p);
        }
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "present_demo: %s\n", error.what());
    return 1;
  }
  return 0;
}
