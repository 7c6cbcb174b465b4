#pragma once

#include <stdexcept>
#include <string>

namespace qv {

/// A failure of a file, device or screen service, with its number in the error trap's table
/// (53 file not found, 61 disk full, 70 write protected, ...).
struct DeviceError : std::runtime_error {
  explicit DeviceError(int errorNumber, const std::string& what = {})
      : std::runtime_error(what.empty() ? "device error " + std::to_string(errorNumber) : what),
        number(errorNumber) {}
  int number;
};

/// The error number for an errno value; `writing` tells a failed create, write, rename or
/// delete (access refused there is a write-protected place) from a failed open for reading.
int errorNumberFor(int errnoValue, bool writing);

}  // namespace qv
