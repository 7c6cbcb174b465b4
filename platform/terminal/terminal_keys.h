#pragma once

#include "platform/key_feed.h"

namespace qv {

/// The keyboard of a terminal: FeedKeys over the terminal's TerminalInput, which presents the
/// screen before a poll waits, and not while keys typed ahead wait.
using TerminalKeys = FeedKeys;

}  // namespace qv
