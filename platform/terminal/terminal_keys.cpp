#include "platform/terminal/terminal_keys.h"

#include "platform/terminal/terminal_input.h"

namespace qv {

std::optional<Key> TerminalKeys::poll() {
  if (auto key = input_.takeKey()) {
    input_.pump(0);  // presents the screen; typed-ahead keys keep their order
    return key;
  }
  input_.pump(waitMilliseconds);
  return input_.takeKey();
}

}  // namespace qv
