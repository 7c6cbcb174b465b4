/*
 * Holds a file's old contents under a backup name while the file is replaced. keepInBackup runs
 * first and lets errors through; afterwards restoreFromBackup reports a DeviceError as false, or
 * dropBackup ignores it.
 */
#include "document/backup_replace.h"

#include <cstdint>
#include <vector>

#include "platform/device_error.h"

namespace qv {

namespace {

constexpr std::size_t copyBlockSize = 1 << 17;

}  // namespace

void keepInBackup(Files& files, const std::string& name, const std::string& backup) {
  if (files.linkExactly(name, backup)) return;
  const Handle output = files.openOutputExactly(backup);
  const Handle input = files.openBinary(name);
  std::vector<std::uint8_t> block(copyBlockSize);
  // Only the bytes just read are written, so a partly filled block adds no stale ones; a read of 0
  // bytes ends the copy.
  while (const std::size_t got = files.read(input, block))
    files.write(output, std::string_view(reinterpret_cast<const char*>(block.data()), got));
  files.close(input);
  files.close(output);
}

bool restoreFromBackup(Files& files, const std::string& name, const std::string& backup) {
  try {
    if (!files.existsExactly(backup)) return files.existsExactly(name);
    files.replaceExactly(backup, name);
    return true;
  } catch (const DeviceError&) {
    return false;
  }
}

void dropBackup(Files& files, const std::string& backup) {
  try {
    files.removeExactly(backup);
  } catch (const DeviceError&) {
    // The backup stays beside the new file (or there was none).
  }
}

}  // namespace qv
