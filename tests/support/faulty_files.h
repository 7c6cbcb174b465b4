#pragma once

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qv::test {

/// Files that pass every call on to other Files, except the calls chosen to fail. Three ways to
/// choose them:
/// - failOn: the nth call of an operation (counted from when the fault is set), optionally only
///   calls about one file name, and the `times` - 1 calls after it;
/// - failOnCall: the nth call of any operation at all, counted from when it is set, which is
///   how a sweep makes each call of an operation fail in turn;
/// - fillAfter: a disk that holds that many more bytes: closing an output file that would go
///   beyond them fails with 61, and the file is not kept, as a disk that fills up does it.
/// A chosen call throws DeviceError with the given number before anything reaches the files
/// below. Every call is also recorded (`log`), by operation and file name.
class FaultyFiles : public Files {
 public:
  enum class Operation {
    openInput,
    openOutput,
    openBinary,
    readLine,
    atEnd,
    skipLines,
    write,
    read,
    seek,
    position,
    length,
    close,
    closeAll,
    list,
    exists,
    fileSize,
    remove,
    rename,
    replace,
    link,
    syncDirectories
  };

  explicit FaultyFiles(Files& inner) : inner_(inner) {}

  void failOn(Operation operation, int nth, int number, int times = 1,
              const std::string& name = {});
  void failOnCall(int nth, int number);
  void fillAfter(std::int64_t bytes);
  /// From now on each read gives a random number of bytes, at least one and at most those
  /// asked for (while any are left), as a pipe or a network file system may: readers must not
  /// take a short read for the end of the file.
  void shortenReads(std::uint32_t seed);
  /// From now on linkExactly is refused, as on a file system without links (vfat): the
  /// backups of the repair and the import are copies then. The call is still counted.
  void refuseLinks() { refuseLinks_ = true; }
  /// No call fails any more.
  void clearFaults();
  /// Calls of the operation since its fault was set (or since the start).
  int calls(Operation operation) const;
  /// Calls of every operation since failOnCall was last set (or since the start).
  int allCalls() const { return allCalls_; }

  struct Call {
    Operation operation;
    std::string name;  ///< the file the call is about; empty for closeAll and list
  };
  std::vector<Call> log;
  /// The bytes that `read` gave, in all.
  std::int64_t bytesRead = 0;

  Handle openInput(const std::string& name) override;
  Handle openOutput(const std::string& name) override;
  Handle openBinary(const std::string& name) override;
  std::string readLine(Handle handle) override;
  bool atEnd(Handle handle) override;
  std::int64_t skipLines(Handle handle, std::int64_t count) override;
  /// writeLine and write count as one operation, `write`.
  void writeLine(Handle handle, std::string_view text) override;
  void write(Handle handle, std::string_view bytes) override;
  std::size_t read(Handle handle, std::span<std::uint8_t> buffer) override;
  void seek(Handle handle, std::int64_t position) override;
  std::int64_t position(Handle handle) override;
  std::int64_t length(Handle handle) override;
  void close(Handle handle) override;
  void closeAll() override;
  void discardAll() override;
  std::vector<std::string> list(const std::string& pattern) override;
  bool exists(const std::string& name) override;
  std::int64_t fileSize(const std::string& name) override;
  void remove(const std::string& name) override;
  void rename(const std::string& from, const std::string& to) override;
  void replace(const std::string& from, const std::string& to) override;
  /// The exact forms count as the operations they are forms of.
  bool existsExactly(const std::string& name) override;
  Handle openOutputExactly(const std::string& name) override;
  void removeExactly(const std::string& name) override;
  void replaceExactly(const std::string& from, const std::string& to) override;
  /// Counted as `link`, by the new name.
  bool linkExactly(const std::string& from, const std::string& to) override;
  /// Passed on; syncHeldDirectories counts as `syncDirectories`, about no file.
  void holdDirectorySyncs() override { inner_.holdDirectorySyncs(); }
  void syncHeldDirectories() override;
  /// Grouped commits are the files' below, so that what runs over this double commits as it
  /// would without it; the closes that commit are counted as before.
  void commitInGroups(std::size_t count) override { inner_.commitInGroups(count); }
  void commitWaiting() override { inner_.commitWaiting(); }
  void makeDirectories(const std::string& path) override { inner_.makeDirectories(path); }
  std::string pathOf(const std::string& name) override { return inner_.pathOf(name); }
  bool insideCurrentDirectory(const std::string& name) override {
    return inner_.insideCurrentDirectory(name);
  }
  SymbolicLink symbolicLinkOf(const std::string& name) override {
    return inner_.symbolicLinkOf(name);
  }
  std::string writtenFileOf(const std::string& name) override { return inner_.writtenFileOf(name); }

 private:
  struct Fault {
    int calls = 0;
    int nth = 0;  // 0: no fault
    int number = 0;
    int times = 0;
    std::string name;  // only calls about this name count; empty: every call
  };
  struct OpenFile {
    std::string name;
    bool output = false;
    std::int64_t bytes = 0;
  };
  // Counts the call and throws when it is one of those chosen to fail.
  void check(Operation operation, const std::string& name);
  std::string nameOf(Handle handle) const;
  // A disk that fills up: the output file does not fit, so it is not kept.
  void commitRoom(Handle handle);

  Files& inner_;
  std::map<Operation, Fault> faults_;
  std::map<Handle, OpenFile> open_;
  int allCalls_ = 0;
  int failingCall_ = 0;
  int failingNumber_ = 0;
  std::int64_t room_ = -1;  // -1: no limit
  bool shortReads_ = false;
  bool refuseLinks_ = false;
  std::mt19937 readSizes_;
};

}  // namespace qv::test
