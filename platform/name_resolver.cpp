#include "platform/name_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/device_error.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"

namespace qv {

namespace {

bool isKind(const std::string& path, EntryKind kind) {
  struct stat st {};
  if (kind == EntryKind::any) return ::lstat(path.c_str(), &st) == 0;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Closes the directory on every way out.
class DirectoryReader {
 public:
  explicit DirectoryReader(const std::string& directory) : d_(::opendir(directory.c_str())) {}
  ~DirectoryReader() {
    if (d_) ::closedir(d_);
  }
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;
  const char* next() {
    const dirent* entry = d_ ? ::readdir(d_) : nullptr;
    return entry ? entry->d_name : nullptr;
  }

 private:
  DIR* d_;
};

}  // namespace

std::optional<std::string> findEntry(const std::string& directory, const std::string& name,
                                     EntryKind kind) {
  const std::string prefix = directory == "."           ? std::string()
                             : directory.ends_with('/') ? directory
                                                        : directory + "/";
  if (isKind(prefix + name, kind)) return name;
  const std::string wanted = upperCase(name);
  std::optional<std::string> found;
  DirectoryReader entries(directory);
  while (const char* entry = entries.next()) {
    if (upperCase(entry) != wanted && upperCase(nameInCp437(entry)) != wanted) continue;
    if (!isKind(prefix + entry, kind)) continue;
    if (found)
      throw DeviceError(ErrorNumber::ambiguousName,
                        name + ": several files match in different cases", name);
    found = entry;
  }
  return found;
}

}  // namespace qv
