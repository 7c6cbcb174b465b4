#pragma once

#include "platform/keyboard.h"

namespace qv {

class TerminalInput;

/// The keyboard of a terminal. Each poll presents the screen first, then waits a few
/// milliseconds for a key, so that polling loops cost no CPU.
class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(TerminalInput& input) : input_(input) {}
  std::optional<Key> poll() override;

  /// How long one poll waits for input.
  static constexpr int waitMilliseconds = 15;

 private:
  TerminalInput& input_;
};

}  // namespace qv
