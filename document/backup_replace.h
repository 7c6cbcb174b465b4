#pragma once

// The change of a file whose old contents must not be lost: the file is renamed to a backup
// name, the new contents take its name, and then either they stay (the backup kept or
// dropped) or the old file is put back. The repair of a text file and the import of an
// encoded text file change their text files so.

#include <string>

#include "platform/files.h"

namespace qv {

/// Deletes an older file of the backup name and renames the file to it.
void moveToBackup(Files& files, const std::string& name, const std::string& backup);

/// Puts the old file back from the backup name under its own, for a file that was moved to
/// the backup: whatever is under the name (the new contents, when they had taken it) is
/// deleted first. True when the old file is under its name again (also when it was back
/// already and the backup is gone); false when it could not be put back.
bool restoreFromBackup(Files& files, const std::string& name, const std::string& backup);

/// The new contents are in place for good: the backup is deleted, or kept when it cannot be
/// (the next moveToBackup deletes it first).
void dropBackup(Files& files, const std::string& backup);

}  // namespace qv
