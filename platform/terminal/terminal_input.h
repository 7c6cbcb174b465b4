#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "platform/key_feed.h"
#include "platform/keyboard.h"
#include "platform/terminal/input_decoder.h"

namespace qv {

class TerminalPresenter;

/// Reads what the terminal sends and decodes it: keys into PC keys (queued until taken),
/// mouse reports into MouseStates (queued until the driver takes them), a change of the
/// terminal's size into a repaint. Keys and mouse share this one reader, so keys read while
/// the mouse is polled are kept for the keyboard. Waiting blocks on the terminal and on the
/// resize signal together, so a program that waits costs no CPU and is not woken while
/// nothing happens. Needs a TerminalSession.
class TerminalInput : public KeyFeed {
 public:
  /// Typed characters are read in `charset`, the terminal's.
  TerminalInput(TerminalPresenter& presenter, const TerminalCharset& charset);
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  /// Decodes everything the terminal has sent.
  bool receive() override { return read(false); }
  /// Waits until something comes: a key, a mouse report that changes the mouse, or a resize
  /// (which presents the screen again at once).
  void awaitInput() override { read(true); }
  void present() override;
  std::optional<Key> takeKey() override;
  bool keyWaiting() const override { return !keys_.empty(); }
  /// Moves `mouse` on by the oldest mouse report not yet taken; false when there is none.
  /// Reports are taken one at a time, so a press and its release that arrive together are
  /// still seen as a button that went down and came up again.
  bool takeMouseReport();
  bool hasMouseReports() const override { return !mouseReports_.empty(); }
  /// Moves `mouse` to the state after every report not yet taken, for when nobody is
  /// watching the mouse: the PC's driver keeps no queue of clicks.
  void settleMouse() override;
  /// Mouse reports are kept only while the mouse is reported to the program.
  void keepMouseReports(bool keep) { keepMouse_ = keep; }
  /// The wheel notches read and not yet taken (negative up), then none.
  int takeWheelTurns() { return std::exchange(wheelTurns_, 0); }
  void forgetWheelTurns() override { wheelTurns_ = 0; }

  /// Ctrl+Z, or SIGTSTP from outside: gives the terminal back, stops the program until it is
  /// continued and takes the terminal again (TerminalPlatform sets it). The screen is drawn
  /// again afterwards.
  std::function<void()> suspendProgram;

  MouseState mouse;  ///< the state after the reports taken so far

  /// How long the rest of a key sequence may take after its Escape, in milliseconds, when
  /// ESCDELAY does not say: long enough for a slow remote link to deliver the rest.
  static constexpr int defaultEscapeDelay = 100;
  /// The Escape delay that an ESCDELAY value gives, as curses reads it: a whole number of
  /// milliseconds, 0 or more (decimal, or octal and hexadecimal with their prefixes); the
  /// default for no value or one that is not such a number.
  static int escapeDelayFrom(const char* value);
  /// The delay in use, from the environment's ESCDELAY.
  int escapeDelay() const { return escapeDelay_; }
  /// A paste that receives nothing for this long has lost its end marker and ends.
  static constexpr int pasteSilenceMilliseconds = 2000;
  /// Mouse reports kept at most; older ones are folded into the state.
  static constexpr std::size_t maxMouseReports = 256;

 private:
  bool read(bool wait);
  bool takeEvents();
  void resized();
  void takeSignals();
  void suspendIfWanted();
  int pasteSilenceLeft() const;

  TerminalPresenter& presenter_;
  InputDecoder decoder_;
  std::deque<Key> keys_;
  std::deque<MouseState> mouseReports_;  ///< the state after each report not yet taken
  bool keepMouse_ = false;
  int wheelTurns_ = 0;
  bool suspendWanted_ = false;
  int escapeDelay_ = defaultEscapeDelay;
  std::chrono::steady_clock::time_point lastRead_;
  int fd_;
};

}  // namespace qv
