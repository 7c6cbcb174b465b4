#include "document/backup_replace.h"

#include "platform/device_error.h"

namespace qv {

void moveToBackup(Files& files, const std::string& name, const std::string& backup) {
  if (files.exists(backup)) files.remove(backup);
  files.rename(name, backup);
}

bool restoreFromBackup(Files& files, const std::string& name, const std::string& backup) {
  try {
    if (!files.exists(backup)) return files.exists(name);
    if (files.exists(name)) files.remove(name);
    files.rename(backup, name);
    return true;
  } catch (const DeviceError&) {
    return false;
  }
}

void dropBackup(Files& files, const std::string& backup) {
  try {
    files.remove(backup);
  } catch (const DeviceError&) {
    // The backup stays beside the new file (or there was none).
  }
}

}  // namespace qv
