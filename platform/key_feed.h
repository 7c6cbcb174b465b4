#pragma once

#include <optional>

#include "platform/keyboard.h"

namespace qv {

/// The input side of a display that the user reads (the terminal, or a test's script): what
/// the keyboard and the mouse driver read from, and the display they bring up to date before
/// the user is asked for more.
class KeyFeed {
 public:
  virtual ~KeyFeed() = default;

  /// Takes in what has arrived, without waiting; true when a key or mouse report came.
  virtual bool receive() = 0;
  /// Waits until something arrives (a key, a mouse report, a change of the display) and takes
  /// it in.
  virtual void awaitInput() = 0;
  /// Brings the display up to date with the models; does nothing when they did not change.
  virtual void present() = 0;

  /// The oldest key taken in and not yet taken.
  virtual std::optional<Key> takeKey() = 0;
  virtual bool keyWaiting() const = 0;
  virtual bool hasMouseReports() const = 0;
  /// Moves the mouse to the state after every report not yet taken.
  virtual void settleMouse() = 0;
  /// Forgets the wheel notches that no loop read.
  virtual void forgetWheelTurns() {}

  /// Takes in what has arrived, then brings the display up to date unless a key is already
  /// waiting: the page on it would be out of date before anyone could read it (the typeahead
  /// check). With `wait`, when nothing arrived, then waits for something. So keys sent
  /// faster than the pages are drawn cost one update, of the page after the last of them.
  void pump(bool wait);

  /// Set when the mouse driver reads the buttons; the keyboard clears it when it polls, so it
  /// knows whether the loop that polls it also watches the mouse.
  bool mouseWatched = false;
};

/// The keyboard over a KeyFeed. With no key waiting, a poll presents the page and waits until
/// something arrives, then answers with the key or with nothing, so that the system's polling
/// loops see what they always saw and cost no CPU meanwhile. A key typed ahead is answered
/// at once and the page it makes out of date is not presented. A poll does not wait while
/// mouse reports are queued for a loop that also reads the mouse.
class FeedKeys : public KeySource {
 public:
  explicit FeedKeys(KeyFeed& feed) : feed_(feed) {}
  std::optional<Key> poll() override;

 private:
  KeyFeed& feed_;
};

}  // namespace qv
