#pragma once

#include "platform/disk_files.h"
#include "platform/shell_interpreter.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_mouse.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/terminal/terminal_session.h"
#include "platform/text_screen.h"
#include "platform/video_adapter.h"

namespace qv {

/// The real PC: every model and service on the terminal and the operating system, built in
/// the order they depend on each other and torn down in reverse, the terminal last.
struct TerminalPlatform {
  TerminalPlatform();

  TerminalSession session;
  TextScreen screen;
  VideoAdapter video;
  TerminalPresenter presenter{screen, video, session.charset()};
  TerminalInput input{presenter, session.charset()};
  TerminalKeys keys{input};
  TerminalMouse mouse{input};
  DiskFiles files;
  ShellInterpreter shell{[this] {
                           presenter.settleScreens();
                           session.suspend();
                         },
                         [this] {
                           session.resume();
                           presenter.repaintAll();
                         }};
};

}  // namespace qv
