#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace qv
