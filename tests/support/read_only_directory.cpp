#include "tests/support/read_only_directory.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qv::test {

namespace {

// Sets or clears the immutable attribute; false when the file system does not allow it.
bool setImmutable(const std::filesystem::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

ReadOnlyDirectory::ReadOnlyDirectory(std::filesystem::path path) : path_(std::move(path)) {
  if (::geteuid() == 0) {
    immutable_ = setImmutable(path_, true);
    active_ = immutable_;
    return;
  }
  std::error_code error;
  std::filesystem::permissions(path_,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove, error);
  active_ = !error;
}

ReadOnlyDirectory::~ReadOnlyDirectory() {
  if (immutable_) {
    setImmutable(path_, false);
    return;
  }
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, ignored);
}

}  // namespace qv::test
