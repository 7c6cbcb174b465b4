/*
 * Makes and enters directories and completes relative paths; makeDirectories reports failure by a
 * DeviceError, the other two by their result.
 */
#include "platform/directories.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/device_error.h"

namespace qv {

void makeDirectories(const std::string& path) {
  // "/a/b" is made as "/a", then "/a/b"; searching from 1 skips the root's slash.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      throw DeviceError(errorNumberFor(errno, true), part + ": " + std::strerror(errno));
    if (end == std::string::npos) break;
  }
  // mkdir gives EEXIST for an ordinary file too, so the finished path is checked to be a
  // directory.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw DeviceError(ErrorNumber::pathFileAccessError, path + ": not a directory");
}

bool enterDirectory(const std::string& directory) {
  std::error_code error;
  std::filesystem::current_path(directory, error);
  return !error;
}

std::optional<std::string> absolutePath(const std::string& path) {
  std::error_code error;
  std::string absolute = std::filesystem::absolute(path, error).string();
  if (error) return std::nullopt;
  return absolute;
}

}  // namespace qv
