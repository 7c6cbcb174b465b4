#pragma once

#include <filesystem>
#include <string>

namespace qv::test {

/// Makes a directory read-only for as long as the object lives, also for root, who writes into
/// directories whatever their modes: as root it sets the immutable attribute (chattr +i; root
/// then gets EPERM, which the file services report as write protection), or where that is not
/// allowed mounts the directory read-only over itself in a private mount namespace of this
/// process (EROFS, write protection too); otherwise it takes away the write permission. The
/// destructor undoes it whatever happened in between, so that a failed test leaves no
/// directory that cannot be removed.
class ReadOnlyDirectory {
 public:
  explicit ReadOnlyDirectory(std::filesystem::path path);
  ~ReadOnlyDirectory();
  ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
  ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

  /// False when the directory could not be made read-only in any of the ways; the test should
  /// then be skipped, saying why().
  bool active() const { return way_ != Way::none; }
  /// What was tried and failed, when not active.
  const std::string& why() const { return why_; }

 private:
  enum class Way { none, permissions, immutable, bindMount };

  std::string mountReadOnly();

  std::filesystem::path path_;
  Way way_ = Way::none;
  int namespaceBefore_ = -1;
  std::string why_;
};

}  // namespace qv::test
