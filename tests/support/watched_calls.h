#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/system_calls.h"

namespace qv::test {

/// System calls that pass on to the real ones and record each call; a call chosen with
/// `failOn` fails instead, with the errno given, before it reaches the system.
///
/// Each call is recorded by its name and what it is about: a path ("BOOK.QVF"), a rename as
/// "FROM -> TO", and a call on a descriptor by what the descriptor was opened as: "new file"
/// (O_TMPFILE, or mkstemp), "directory DIR" (O_DIRECTORY), otherwise "file PATH". A hidden
/// temporary name is recorded without its random letters: ".BOOK.QVF.XXXXXX".
class WatchedCalls : public SystemCalls {
 public:
  struct Call {
    std::string name;  ///< "open", "fsync", "rename", ...
    std::string what;
    bool operator==(const Call&) const = default;
    friend void PrintTo(const Call& call, std::ostream* out) {
      *out << call.name << "(" << call.what << ")";
    }
  };
  std::vector<Call> log;
  /// What dirtyBytes answers (it is not logged): a quiet system unless a test says otherwise.
  std::int64_t dirty = 0;

  /// The `nth` call from now (1: the next) of `name` about `what` (empty: about anything)
  /// fails with `error`, and the `times` - 1 such calls after it.
  void failOn(const std::string& name, const std::string& what, int error, int nth = 1,
              int times = 1);
  /// No call fails any more.
  void clearFaults() { faults_.clear(); }
  /// The calls of the log with one of these names, in order.
  std::vector<Call> only(const std::vector<std::string>& names) const;

  int open(const char* path, int flags, unsigned mode) override;
  int mkstemp(char* pattern) override;
  int close(int fd) override;
  std::ptrdiff_t read(int fd, void* buffer, std::size_t count) override;
  std::ptrdiff_t write(int fd, const void* bytes, std::size_t count) override;
  int fsync(int fd) override;
  int syncfs(int fd) override;
  int fchmod(int fd, unsigned mode) override;
  int linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
             int flags) override;
  int rename(const char* from, const char* to) override;
  int unlink(const char* path) override;
  std::int64_t dirtyBytes() override { return dirty; }

 private:
  struct Fault {
    std::string name;
    std::string what;
    int error = 0;
    int nth = 0;
    int times = 0;
    int seen = 0;  // the calls it matched
  };
  // Records the call; true when it is to fail (errno is set then).
  bool failing(const std::string& name, const std::string& what);
  std::string described(int fd) const;

  std::vector<Fault> faults_;
  std::map<int, std::string> descriptors_;
};

}  // namespace qv::test
