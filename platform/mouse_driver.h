#pragma once

#include <cstdint>

namespace qv {

/// The mouse driver: one routine with six operations.
/// 0 detect (-1 when a mouse can be used, else 0), 1 pointer column (1-80), 2 pointer row (1-25),
/// 3 buttons now down (bit 0 left, bit 1 right), 4 show pointer, 5 hide pointer.
class MouseDriver {
 public:
  virtual ~MouseDriver() = default;
  virtual std::int16_t call(int code) = 0;
  /// The wheel's notches since the last read, as the wheel extension of later PC mouse drivers
  /// counted them: negative turned away from the user (up), positive towards (down); 0 for a
  /// mouse without a wheel.
  virtual int wheelTurns() { return 0; }
};

}  // namespace qv
