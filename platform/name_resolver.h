#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// Whether an entry of a directory may stand for a name.
enum class EntryKind {
  any,           ///< any entry: a file, a directory, a link (a part of a path)
  ordinaryFile,  ///< an ordinary file, a symbolic link counting as what it leads to
};

/// The one way a name typed or given by a document finds its entry in a directory: the entry
/// of exactly that name when there is one; else the single entry that matches it without
/// regard to case, its name in UTF-8 or in code page 437 (as it is shown and typed); nothing
/// when no entry matches. When several match and none exactly, the name is not guessed:
/// throws DeviceError(ErrorNumber::ambiguousName) naming it. `directory` is "." for the current
/// one.
std::optional<std::string> findEntry(const std::string& directory, const std::string& name,
                                     EntryKind kind);

/// A directory listed once for many look-ups by findEntry, while no one but the caller changes
/// it (the pages of an export, each a new file in one directory): a look-up of a name that no
/// entry has in another case then costs what one name costs, not a listing of a directory that
/// grows with every page. It keeps a hash of each entry's name in capitals, 8 bytes or 16 an
/// entry; names given since the listing are found by their exact name only.
class DirectoryListing {
 public:
  /// Lists `directory` ("." for the current one), handing each entry's name to `eachEntry`
  /// too; a directory that cannot be read lists as empty.
  explicit DirectoryListing(std::string directory,
                            const std::function<void(const char*)>& eachEntry = {});

  const std::string& directory() const { return directory_; }
  /// False when no entry's name (in UTF-8 or in code page 437) is `capitals` in capitals.
  bool mayHold(const std::string& capitals) const;

 private:
  std::string directory_;
  std::vector<std::uint64_t> hashes_;  // sorted
};

/// findEntry in a directory as it was listed: the directory is read again only when an entry
/// of the name in another case may be there.
std::optional<std::string> findEntry(const DirectoryListing& listing, const std::string& name,
                                     EntryKind kind);

}  // namespace qv
