#pragma once

// The change of a file whose old contents must not be lost: the file is kept under a backup
// name and keeps its place and its name while its new contents are made; then either they stay
// (the backup kept or dropped) or the old contents are put back from the backup in one step.
// The file is never renamed away, so no file whose name differs from its only in case can be
// taken for it meanwhile. The repair of a text file and the import of an encoded text file
// change their text files so.
//
// The names are files' own names on disk (as Files::pathOf gives them) or formed from them:
// each stands for the file of exactly that name, and a twin of it in another case is never
// touched.

#include <string>

#include "platform/files.h"

namespace qv {

/// Keeps the file, as it is, under the backup name, which is made or replaced whole: as a
/// second name of the same file where the file system allows it, else as a copy. A second name
/// holds the old contents because the file's new contents never go into it: they are a new
/// file that takes the name. A symbolic link is copied, so the backup is a file of its own
/// beside it, holding the bytes of the file that the link leads to.
void keepInBackup(Files& files, const std::string& name, const std::string& backup);

/// Puts the old contents back from the backup in the place of whatever is under the name, in
/// one step (the backup takes the name). True when the old file is under its name again (also
/// when the backup is gone and the name is there); false when it could not be put back.
bool restoreFromBackup(Files& files, const std::string& name, const std::string& backup);

/// The new contents are in place for good: the backup is deleted, or kept when it cannot be
/// (the next copy replaces it).
void dropBackup(Files& files, const std::string& backup);

}  // namespace qv
