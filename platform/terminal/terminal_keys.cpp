#include "platform/terminal/terminal_keys.h"

#include "platform/terminal/terminal_input.h"

namespace qv {

std::optional<Key> TerminalKeys::poll() {
  const bool mouseWatched = input_.mouseWatched;
  input_.mouseWatched = false;
  if (auto key = input_.takeKey()) {
    input_.pump(false);  // presents the screen; typed-ahead keys keep their order
    return key;
  }
  // Wheel notches that no loop read since the last poll were turned where the wheel means
  // nothing; they must not scroll a later page.
  if (!mouseWatched) input_.takeWheelTurns();
  if (input_.hasMouseReports()) {
    // The loop reads the mouse after this poll: it takes the reports one by one.
    if (mouseWatched) {
      input_.pump(false);
      return input_.takeKey();
    }
    // Nobody watches the mouse here; clicks do not wait for a later loop.
    input_.settleMouse();
  }
  input_.pump(true);
  return input_.takeKey();
}

}  // namespace qv
