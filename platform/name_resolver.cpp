/*
 * Finds the directory entry a name stands for, trying the exact spelling with one stat call before
 * reading entries and comparing them in capitals. A DirectoryListing reads the directory once and
 * keeps hashes of the names, which lets the second findEntry answer "nothing" without another
 * reading. A hash match is only a hint: the first findEntry then searches the disk and decides.
 */
#include "platform/name_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/device_error.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"

namespace qv {

namespace {

// lstat lets a link that leads nowhere count as an entry of kind any; stat follows links, so such
// a link is no ordinary file.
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

namespace {

// "." gives no prefix, "/" stays "/", and "SUB" becomes "SUB/", so an entry's name can be appended
// directly.
std::string prefixOf(const std::string& directory) {
  return directory == "." ? std::string() : directory.ends_with('/') ? directory : directory + "/";
}

// The one entry of `candidates` that is of the kind; nothing when none is, an error when
// several are.
template <typename Candidates>
std::optional<std::string> onlyEntry(const std::string& prefix, const std::string& name,
                                     EntryKind kind, Candidates&& candidates) {
  std::optional<std::string> found;
  while (const char* entry = candidates()) {
    // The kind is tested before counting: a directory DATA beside a file data does not make an
    // ordinary file ambiguous.
    if (!isKind(prefix + entry, kind)) continue;
    if (found)
      throw DeviceError(ErrorNumber::ambiguousName,
                        name + ": several files match in different cases", name);
    found = entry;
  }
  return found;
}

}  // namespace

std::optional<std::string> findEntry(const std::string& directory, const std::string& name,
                                     EntryKind kind) {
  const std::string prefix = prefixOf(directory);
  if (isKind(prefix + name, kind)) return name;
  const std::string wanted = upperCase(name);
  DirectoryReader entries(directory);
  // The pointer handed out is readdir's own and lasts until the next read; onlyEntry copies the
  // name before asking again.
  return onlyEntry(prefix, name, kind, [&]() -> const char* {
    while (const char* entry = entries.next())
      if (upperCase(entry) == wanted || upperCase(nameInCp437(entry)) == wanted) return entry;
    return nullptr;
  });
}

DirectoryListing::DirectoryListing(std::string directory,
                                   const std::function<void(const char*)>& eachEntry)
    : directory_(std::move(directory)) {
  const std::hash<std::string> hash;
  DirectoryReader entries(directory_);
  while (const char* entry = entries.next()) {
    if (eachEntry) eachEntry(entry);
    const std::string capitals = upperCase(entry);
    const std::string shown = upperCase(nameInCp437(entry));
    hashes_.push_back(hash(capitals));
    // A second hash is needed only when the code page 437 reading differs in capitals.
    if (shown != capitals) hashes_.push_back(hash(shown));
  }
  // mayHold searches by halves, which needs sorted hashes.
  std::sort(hashes_.begin(), hashes_.end());
}

bool DirectoryListing::mayHold(const std::string& capitals) const {
  return std::binary_search(hashes_.begin(), hashes_.end(), std::hash<std::string>{}(capitals));
}

std::optional<std::string> findEntry(const DirectoryListing& listing, const std::string& name,
                                     EntryKind kind) {
  if (isKind(prefixOf(listing.directory()) + name, kind)) return name;
  // Two names sharing a hash cost only a needless reading, never a wrong match.
  if (!listing.mayHold(upperCase(name))) return std::nullopt;
  return findEntry(listing.directory(), name, kind);
}

}  // namespace qv
