/*
 * Takes the write access to a directory away and gives it back, by whichever way works first. The
 * constructor records that way in way_, and the destructor undoes just that one. The helpers
 * return the error text, with an empty string for success, and the constructor joins the texts
 * into why_ when root has no way left.
 */
#include "tests/support/read_only_directory.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::test {

namespace {

// Sets or clears the immutable attribute; the error when the file system does not allow it.
std::string setImmutable(const std::filesystem::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  int flags = 0;
  // The present flags are read first, so that setting or clearing one bit leaves the directory's
  // other attributes alone.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  // Saved before close, which may change errno.
  const int error = errno;
  ::close(fd);
  return done ? std::string() : std::strerror(error);
}

}  // namespace

ReadOnlyDirectory::ReadOnlyDirectory(std::filesystem::path path) : path_(std::move(path)) {
  if (::geteuid() == 0) {
    const std::string immutable = setImmutable(path_, true);
    if (immutable.empty()) {
      way_ = Way::immutable;
      return;
    }
    const std::string mounted = mountReadOnly();
    if (mounted.empty()) {
      way_ = Way::bindMount;
      return;
    }
    why_ = "root writes into any directory, and neither chattr +i (" + immutable +
           ") nor a read-only bind mount in a private mount namespace (" + mounted + ") works here";
    return;
  }
  std::error_code error;
  // All three write bits go, so 0755 becomes 0555; reading and entering still work.
  std::filesystem::permissions(path_,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove, error);
  if (error) {
    why_ = "the write permission cannot be taken away: " + error.message();
    return;
  }
  way_ = Way::permissions;
}

// The mount is seen only by this process, and the current directory moves onto it, as the
// tests name their files relative to it.
std::string ReadOnlyDirectory::mountReadOnly() {
  // Keeps a way back: the destructor hands this descriptor to setns to return to the old
  // namespace.
  namespaceBefore_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (namespaceBefore_ < 0) return std::strerror(errno);
  std::string failed;
  // The steps build on each other. Making every mount private keeps the new one from spreading to
  // the old namespace; the bind puts the directory over itself; and the remount makes it
  // read-only, since a first bind mount ignores that flag.
  if (::unshare(CLONE_NEWNS) != 0) {
    failed = std::string("unshare: ") + std::strerror(errno);
  } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
             ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                 0) {
    // The text is made before the undoing calls below, which may change errno.
    failed = std::string("mount: ") + std::strerror(errno);
    ::umount2(path_.c_str(), MNT_DETACH);
    ::setns(namespaceBefore_, CLONE_NEWNS);
  }
  std::error_code error;
  if (failed.empty()) std::filesystem::current_path(path_, error);
  if (!failed.empty() || error) {
    ::close(namespaceBefore_);
    namespaceBefore_ = -1;
    return failed.empty() ? error.message() : failed;
  }
  return "";
}

ReadOnlyDirectory::~ReadOnlyDirectory() {
  std::error_code ignored;
  switch (way_) {
    case Way::none:
      break;
    case Way::immutable:
      setImmutable(path_, false);
      break;
    // The unmount comes while the process is still in the private namespace, the only one that has
    // the mount. MNT_DETACH lets it succeed although the current directory lies on the mount, and
    // the descriptor is closed only after setns has used it.
    case Way::bindMount:
      ::umount2(path_.c_str(), MNT_DETACH);
      ::setns(namespaceBefore_, CLONE_NEWNS);
      ::close(namespaceBefore_);
      std::filesystem::current_path(path_, ignored);  // the directory under the mount again
      break;
    case Way::permissions:
      std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
      break;
  }
}

}  // namespace qv::test
