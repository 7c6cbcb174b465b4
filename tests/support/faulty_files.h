#pragma once

#include <map>

#include "platform/files.h"

namespace qv::test {

/// Files that pass every call on to other Files, except the calls chosen to fail: the nth call
/// of an operation (counted from when the fault is set) and the `times` - 1 calls after it
/// throw DeviceError with the given number before anything reaches the files below. This is
/// how tests get a disk that fills up (61) or is write protected (70) at a chosen moment.
class FaultyFiles : public Files {
 public:
  enum class Operation {
    openInput,
    openOutput,
    openBinary,
    readLine,
    write,
    close,
    remove,
    rename,
    read
  };

  explicit FaultyFiles(Files& inner) : inner_(inner) {}

  void failOn(Operation operation, int nth, int number, int times = 1);
  /// Calls of the operation since its fault was set (or since the start).
  int calls(Operation operation) const;

  Handle openInput(const std::string& name) override;
  Handle openOutput(const std::string& name) override;
  Handle openBinary(const std::string& name) override;
  std::string readLine(Handle handle) override;
  bool atEnd(Handle handle) override { return inner_.atEnd(handle); }
  std::int64_t skipLines(Handle handle, std::int64_t count) override {
    return inner_.skipLines(handle, count);
  }
  /// writeLine and write count as one operation, `write`.
  void writeLine(Handle handle, std::string_view text) override;
  void write(Handle handle, std::string_view bytes) override;
  std::size_t read(Handle handle, std::span<std::uint8_t> buffer) override;
  void seek(Handle handle, std::int64_t position) override { inner_.seek(handle, position); }
  std::int64_t position(Handle handle) override { return inner_.position(handle); }
  std::int64_t length(Handle handle) override { return inner_.length(handle); }
  void close(Handle handle) override;
  void closeAll() override { inner_.closeAll(); }
  void discardAll() override { inner_.discardAll(); }
  std::vector<std::string> list(const std::string& pattern) override {
    return inner_.list(pattern);
  }
  bool exists(const std::string& name) override { return inner_.exists(name); }
  std::int64_t fileSize(const std::string& name) override { return inner_.fileSize(name); }
  void remove(const std::string& name) override;
  void rename(const std::string& from, const std::string& to) override;
  bool insideCurrentDirectory(const std::string& name) override {
    return inner_.insideCurrentDirectory(name);
  }

 private:
  struct Fault {
    int calls = 0;
    int nth = 0;  // 0: no fault
    int number = 0;
    int times = 0;
  };
  // Counts the call and throws when it is one of those chosen to fail.
  void check(Operation operation);

  Files& inner_;
  std::map<Operation, Fault> faults_;
};

}  // namespace qv::test
