#include "platform/key_feed.h"

namespace qv {

void KeyFeed::pump(bool wait) {
  const bool arrived = receive();
  if (!keyWaiting()) present();
  if (wait && !arrived) awaitInput();
}

std::optional<Key> FeedKeys::poll() {
  const bool mouseWatched = feed_.mouseWatched;
  feed_.mouseWatched = false;
  // Typed ahead: the page the previous key drew is already out of date.
  if (auto key = feed_.takeKey()) return key;
  // Wheel notches that no loop read since the last poll were turned where the wheel means
  // nothing; they must not scroll a later page.
  if (!mouseWatched) feed_.forgetWheelTurns();
  if (feed_.hasMouseReports()) {
    // The loop reads the mouse after this poll: it takes the reports one by one.
    if (mouseWatched) {
      feed_.pump(false);
      return feed_.takeKey();
    }
    // Nobody watches the mouse here; clicks do not wait for a later loop.
    feed_.settleMouse();
  }
  feed_.pump(true);
  return feed_.takeKey();
}

}  // namespace qv
