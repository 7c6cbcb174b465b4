#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

/// The system calls through which DiskFiles writes and commits files, one member for each,
/// with the call's own arguments, result and errno: -1 (errno set) when it fails. The real
/// calls are `SystemCalls::real()`; a test gives DiskFiles its own, which watches the calls or
/// makes one of them fail, and passes the others on to these.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  /// Also with O_TMPFILE (a file without a name) and O_DIRECTORY (a directory to sync).
  virtual int open(const char* path, int flags, unsigned mode);
  virtual int mkstemp(char* pattern);
  virtual int close(int fd);
  virtual std::ptrdiff_t read(int fd, void* buffer, std::size_t count);
  virtual std::ptrdiff_t write(int fd, const void* bytes, std::size_t count);
  virtual int fsync(int fd);
  virtual int syncfs(int fd);
  virtual int fchmod(int fd, unsigned mode);
  virtual int linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
                     int flags);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
  /// The bytes of the whole system's pages that wait to be written or are being written
  /// (Dirty and Writeback of /proc/meminfo); -1 when that cannot be read.
  virtual std::int64_t dirtyBytes();

  /// The calls as the system makes them.
  static SystemCalls& real();
};

}  // namespace qv
