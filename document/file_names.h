#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The names of a document's files, each formed here and nowhere else. A name may hold a
// directory ("sub/notes.txt"); every name formed from it keeps that directory.

/// The name without its extension: the last component up to its last "." (the whole
/// component when it has no "." after its first character), the directory kept.
/// "notes.v2.txt" -> "notes.v2", "./notes.txt" -> "./notes", "sub/a.b.txt" -> "sub/a.b",
/// ".profile" -> ".profile".
std::string baseOfName(std::string_view name);

/// Whether the last component of the name has an extension ("." after its first character).
bool hasExtension(std::string_view name);

/// The control file of a document given by name: capitals, ".QVF" added when it is missing.
std::string controlFileNameOf(const std::string& name);

/// The document a name given on the command line (or by a link word) stands for, in capitals
/// and without ".QVF"; nothing when the name is empty or has another extension, which leads to
/// the file-type menu.
std::optional<std::string> documentNameOf(const std::string& given);

/// The control file that a text file gets when it is opened as a new text file.
std::string controlFileNameForText(const std::string& textName);

/// The encoded text file of a document: its control file's name with "ETF" for its last three
/// characters, or a text file's base with ".ETF".
std::string encodedFileNameOf(const std::string& controlFileName);
std::string encodedFileNameForText(const std::string& textName);

/// The control file that belongs to an encoded text file chosen for import.
std::string controlFileNameForEncoded(const std::string& encodedName);

/// The backup that a repaired text file's old bytes are kept under.
std::string repairBackupNameOf(const std::string& textName);

/// The name under which an import keeps the old text file until the new document is in place.
std::string importBackupNameOf(const std::string& textName);

/// The hidden name beside a file under which an import writes its new contents whole before
/// moving them into place.
std::string stagedNameOf(const std::string& name);

}  // namespace qv
