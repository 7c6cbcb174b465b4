#pragma once

#include <filesystem>

namespace qv::test {

/// Makes a directory read-only for as long as the object lives, also for root: as root it sets
/// the immutable attribute (chattr +i; root then gets EPERM, which the file services report as
/// write protection), otherwise it takes away the write permission. The destructor undoes it
/// whatever happened in between, so that a failed test leaves no directory that cannot be
/// removed.
class ReadOnlyDirectory {
 public:
  explicit ReadOnlyDirectory(std::filesystem::path path);
  ~ReadOnlyDirectory();
  ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
  ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

  /// False when the directory could not be made read-only (a file system without the
  /// attribute); the test should then be skipped.
  bool active() const { return active_; }

 private:
  std::filesystem::path path_;
  bool immutable_ = false;
  bool active_ = false;
};

}  // namespace qv::test
