#include "platform/terminal/terminal_input.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// ESCDELAY is read as curses reads it: milliseconds, a whole number of 0 or more.
TEST(TerminalInput, EscapeDelayComesFromEscdelayInMilliseconds) {
  const std::pair<const char*, int> cases[] = {
      {nullptr, 100}, {"", 100},     {"300", 300}, {"0", 0},
      {"25", 25},     {"0x20", 32},  {"-5", 100},  {"abc", 100},
      {"300ms", 100}, {" 300", 300}, {"1.5", 100}, {"99999999999999999999", 100},
  };
  for (const auto& [value, delay] : cases)
    EXPECT_EQ(TerminalInput::escapeDelayFrom(value), delay) << (value ? value : "(unset)");
}

}  // namespace
}  // namespace qv
