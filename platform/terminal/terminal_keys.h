#pragma once

#include "platform/keyboard.h"

namespace qv {

class TerminalInput;

/// The keyboard of a terminal. Each poll presents the screen first. With no key waiting, a
/// poll waits until the terminal sends something (a key, a mouse report, a resize) and then
/// answers with the key or with nothing, so that the system's polling loops see what they
/// always saw and cost no CPU meanwhile. A poll does not wait while mouse reports are queued
/// for a loop that also reads the mouse.
class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(TerminalInput& input) : input_(input) {}
  std::optional<Key> poll() override;

 private:
  TerminalInput& input_;
};

}  // namespace qv
