/*
 * Logs system calls and makes chosen ones fail before they reach the system. Each wrapper
 * describes its target as text and asks `failing`, which logs the call and, for a fault that is
 * due, sets errno; the wrapper then returns -1, otherwise it passes the call on. Descriptors get
 * their text from descriptors_, which open and mkstemp fill and close empties.
 */
#include "tests/support/watched_calls.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace qv::test {

namespace {

// A hidden temporary name ".NAME.Ab3xY9" as ".NAME.XXXXXX", so that a log reads the same in
// every run.
std::string withoutRandomSuffix(std::string path) {
  const auto slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = path.rfind('.');
  // The last dot must come after the leading one, with exactly six characters behind it:
  // "/tmp/.A.TXT.Ab3xY9" ends in ".XXXXXX", while ".Ab3xY9" stays as it is.
  if (path.size() > base && path[base] == '.' && dot != std::string::npos && dot > base &&
      path.size() - dot - 1 == 6)
    path.replace(dot + 1, 6, "XXXXXX");
  return path;
}

}  // namespace

void WatchedCalls::failOn(const std::string& name, const std::string& what, int error, int nth,
                          int times) {
  faults_.push_back(Fault{name, what, error, nth, times, 0});
}

// Keeps the order of the log, so a test can check a sequence such as fsync before rename without
// the calls between them.
std::vector<WatchedCalls::Call> WatchedCalls::only(const std::vector<std::string>& names) const {
  std::vector<Call> calls;
  for (const Call& call : log)
    if (std::find(names.begin(), names.end(), call.name) != names.end()) calls.push_back(call);
  return calls;
}

bool WatchedCalls::failing(const std::string& name, const std::string& what) {
  log.push_back(Call{name, what});
  int error = 0;
  for (Fault& fault : faults_) {
    // A fault with an empty `what` matches the call on every target.
    if (fault.name != name || (!fault.what.empty() && fault.what != what)) continue;
    ++fault.seen;
    // With nth 2 and times 2, the second and third matching calls fail and the fourth passes. The
    // loop goes on after a hit, so that every matching fault keeps its count; if several are due,
    // the one set last gives the error.
    if (fault.seen >= fault.nth && fault.seen < fault.nth + fault.times) error = fault.error;
  }
  if (error == 0) return false;
  errno = error;
  return true;
}

std::string WatchedCalls::described(int fd) const {
  const auto it = descriptors_.find(fd);
  return it == descriptors_.end() ? "descriptor " + std::to_string(fd) : it->second;
}

int WatchedCalls::open(const char* path, int flags, unsigned mode) {
  // On Linux O_TMPFILE contains the O_DIRECTORY bit. It is therefore compared as a whole and
  // tested first; otherwise a new file would be logged as a directory.
  const std::string what = (flags & O_TMPFILE) == O_TMPFILE ? std::string("new file")
                           : (flags & O_DIRECTORY)          ? "directory " + std::string(path)
                                                            : "file " + std::string(path);
  if (failing("open", what)) return -1;
  const int fd = SystemCalls::open(path, flags, mode);
  if (fd >= 0) descriptors_[fd] = what;
  return fd;
}

int WatchedCalls::mkstemp(char* pattern) {
  // Described before the call, which writes the real name over the pattern.
  if (failing("mkstemp", withoutRandomSuffix(pattern))) return -1;
  const int fd = SystemCalls::mkstemp(pattern);
  // The same text as for O_TMPFILE in `open`, so that later writes and syncs log alike for both
  // ways of making a file.
  if (fd >= 0) descriptors_[fd] = "new file";
  return fd;
}

int WatchedCalls::close(int fd) {
  const std::string what = described(fd);
  // Forgotten before the close, as the system may give the number to another file afterwards.
  descriptors_.erase(fd);
  if (failing("close", what)) {
    // The real close may change errno, and the caller must see the chosen error.
    const int error = errno;
    SystemCalls::close(fd);  // as the system does it: the descriptor is gone all the same
    errno = error;
    return -1;
  }
  return SystemCalls::close(fd);
}

std::ptrdiff_t WatchedCalls::read(int fd, void* buffer, std::size_t count) {
  if (failing("read", described(fd))) return -1;
  return SystemCalls::read(fd, buffer, count);
}

std::ptrdiff_t WatchedCalls::write(int fd, const void* bytes, std::size_t count) {
  if (failing("write", described(fd))) return -1;
  return SystemCalls::write(fd, bytes, count);
}

int WatchedCalls::fsync(int fd) {
  if (failing("fsync", described(fd))) return -1;
  return SystemCalls::fsync(fd);
}

int WatchedCalls::syncfs(int fd) {
  if (failing("syncfs", described(fd))) return -1;
  return SystemCalls::syncfs(fd);
}

int WatchedCalls::fchmod(int fd, unsigned mode) {
  if (failing("fchmod", described(fd))) return -1;
  return SystemCalls::fchmod(fd, mode);
}

int WatchedCalls::linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
                         int flags) {
  // Logged by the new name only; the source does not appear.
  if (failing("linkat", withoutRandomSuffix(to))) return -1;
  return SystemCalls::linkat(fromDirectory, from, toDirectory, to, flags);
}

int WatchedCalls::rename(const char* from, const char* to) {
  // A fault on a rename has to spell both names in this form, such as ".A.TXT.XXXXXX -> A.TXT".
  if (failing("rename", withoutRandomSuffix(from) + " -> " + withoutRandomSuffix(to))) return -1;
  return SystemCalls::rename(from, to);
}

int WatchedCalls::unlink(const char* path) {
  if (failing("unlink", withoutRandomSuffix(path))) return -1;
  return SystemCalls::unlink(path);
}

}  // namespace qv::test
