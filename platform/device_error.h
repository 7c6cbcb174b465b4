#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace qv {

/// A name that several files match in different cases, none of them exactly: the file
/// services do not choose one (no number of DOS's; the trap has a row of its own for it).
inline constexpr int ambiguousNameError = 90;

/// DOS's "Out of memory": here also what the program meets when a file is too large for the
/// memory there is.
inline constexpr int outOfMemoryError = 7;

/// A failure of a file, device or screen service, with its number in the error trap's table
/// (53 file not found, 61 disk full, 70 write protected, ...).
struct DeviceError : std::runtime_error {
  explicit DeviceError(int errorNumber, const std::string& what = {}, std::string nameOf = {})
      : std::runtime_error(what.empty() ? "device error " + std::to_string(errorNumber) : what),
        number(errorNumber),
        name(std::move(nameOf)) {}
  int number;
  std::string name;  ///< for ambiguousNameError: the name as it was asked for
};

/// The error number for an errno value; `writing` tells a failed create, write, rename or
/// delete (access refused there is a write-protected place) from a failed open for reading.
int errorNumberFor(int errnoValue, bool writing);

}  // namespace qv
