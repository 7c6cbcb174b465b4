#pragma once

#include <string>

namespace qv {

/// Makes a directory and the directories above it that are missing, as `mkdir -p` does; a
/// directory that is there already is left as it is. Throws DeviceError when a part of the
/// path cannot be made or is not a directory.
void makeDirectories(const std::string& path);

}  // namespace qv
