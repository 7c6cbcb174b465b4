// libFuzzer target: the terminal input decoder on any bytes a terminal could send (keys,
// escape sequences, mouse reports in the SGR and X10 encodings, pastes). curses reads them
// from a pipe as it reads a terminal, with the xterm description; the decoder turns them into
// PC keys and mouse states. Whatever the bytes, every key is a character or an extended key
// with a scan code, and every mouse state lies on the 80 x 25 screen with buttons 0 to 3.

#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/text_screen.h"
#include "platform/video_adapter.h"

namespace {

int pipeIn = -1;
qv::TextScreen* textScreen = nullptr;
qv::VideoAdapter* video = nullptr;
qv::TerminalPresenter* presenter = nullptr;

void checkMouse(const qv::MouseState& m) {
  if (m.column < 1 || m.column > qv::TextScreen::columns || m.row < 1 ||
      m.row > qv::TextScreen::rows || m.buttons < 0 || m.buttons > 3)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("TERM", "xterm-256color", 1);
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  // curses reads the rest of a mouse report without a time-out; a report cut short must end
  // the run rather than wait for bytes that never come.
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  pipeIn = fds[1];
  FILE* input = ::fdopen(fds[0], "r");
  FILE* output = std::fopen("/dev/null", "w");
  if (!input || !output || !::newterm(nullptr, output, input)) std::abort();
  // As the terminal session and the mouse driver set curses up; the whole input is in the
  // pipe before it is read, so a short Escape delay separates nothing that belongs together.
  ::raw();
  ::nonl();
  ::noecho();
  ::keypad(stdscr, TRUE);
  ::set_escdelay(1);
  if (::has_colors()) ::start_color();
  ::mouseinterval(0);
  ::mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED, nullptr);
  textScreen = new qv::TextScreen;
  video = new qv::VideoAdapter;
  presenter = new qv::TerminalPresenter(*textScreen, *video);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::TerminalInput input(*presenter);
  std::size_t done = 0;
  while (done < size) {  // the pipe holds 64 KB, more than any input the runs are given
    const ssize_t n = ::write(pipeIn, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    input.pump(0);
  }
  input.pump(0);
  while (const auto key = input.takeKey())
    if (key->character == 0 && key->scanCode == 0) std::abort();
  checkMouse(input.mouse);
  while (input.takeMouseReport())
    checkMouse(input.mouse);
  return 0;
}
