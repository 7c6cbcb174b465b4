#include "platform/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace qv {

int SystemCalls::open(const char* path, int flags, unsigned mode) {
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

SystemCalls& SystemCalls::real() {
  static SystemCalls calls;
  return calls;
}

}  // namespace qv
