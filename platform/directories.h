#pragma once

#include <optional>
#include <string>

namespace qv {

/// Makes a directory and the directories above it that are missing, as `mkdir -p` does; a
/// directory that is there already is left as it is. Throws DeviceError when a part of the
/// path cannot be made or is not a directory.
void makeDirectories(const std::string& path);

/// Makes `directory` the current directory; false when it cannot be entered.
bool enterDirectory(const std::string& directory);
/// The path made absolute from the current directory (not resolved further); nothing when the
/// current directory cannot be told.
std::optional<std::string> absolutePath(const std::string& path);

}  // namespace qv
