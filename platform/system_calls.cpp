/*
 * Passes file operations straight to the system's functions of the same names, so results and
 * errno reach the caller unchanged, and adds a reading of the kernel's count of unwritten bytes.
 * Callers of real() share one instance.
 */
#include "platform/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace qv {

int SystemCalls::open(const char* path, int flags, unsigned mode) {
  // Without the leading :: the name would find this member, which would call itself without end.
  return ::open(path, flags, static_cast<mode_t>(mode));
}

int SystemCalls::mkstemp(char* pattern) {
  return ::mkstemp(pattern);
}

int SystemCalls::close(int fd) {
  return ::close(fd);
}

std::ptrdiff_t SystemCalls::read(int fd, void* buffer, std::size_t count) {
  return ::read(fd, buffer, count);
}

std::ptrdiff_t SystemCalls::write(int fd, const void* bytes, std::size_t count) {
  return ::write(fd, bytes, count);
}

int SystemCalls::fsync(int fd) {
  return ::fsync(fd);
}

int SystemCalls::syncfs(int fd) {
  return ::syncfs(fd);
}

int SystemCalls::fchmod(int fd, unsigned mode) {
  return ::fchmod(fd, static_cast<mode_t>(mode));
}

int SystemCalls::linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
                        int flags) {
  return ::linkat(fromDirectory, from, toDirectory, to, flags);
}

int SystemCalls::rename(const char* from, const char* to) {
  return ::rename(from, to);
}

int SystemCalls::unlink(const char* path) {
  return ::unlink(path);
}

std::int64_t SystemCalls::dirtyBytes() {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096];
  // One byte is kept back for the terminator that strstr needs.
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  std::int64_t total = 0;
  int found = 0;
  // The newline ties a match to the start of a line, and the colon keeps WritebackTmp out. 120 kB
  // dirty and 8 kB in writeback give 128 * 1024 = 131072.
  for (const char* field : {"\nDirty:", "\nWriteback:"}) {
    const char* at = std::strstr(text, field);
    if (!at) continue;
    total += std::strtoll(at + std::strlen(field), nullptr, 10) * 1024;  // in kB
    ++found;
  }
  // A sum with one field missing would be too low, so it counts as unreadable.
  return found == 2 ? total : -1;
}

SystemCalls& SystemCalls::real() {
  static SystemCalls calls;
  return calls;
}

}  // namespace qv
