#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_error.h"
#include "platform/files.h"

namespace qv {

struct Program;

/// Sends a failure to the error trap. Returns only when the trap asks for the failed
/// operation to be carried out again; otherwise it throws EndProgram or ResumeAt.
void handleDeviceError(Program& p, int number);

/// The file services as the system uses them: every call runs inside the error trap, so that
/// no call site can forget it. A device message repeats the call once the user is ready.
class TrappedFiles {
 private:
  template <typename Operation>
  auto trapped(Operation operation) -> decltype(operation()) {
    for (;;) {
      try {
        return operation();
      } catch (const DeviceError& error) {
        handleDeviceError(program_, error.number);
      }
    }
  }

 public:
  TrappedFiles(Files& files, Program& program) : files_(files), program_(program) {}

  Handle openInput(const std::string& name) {
    return trapped([&] { return files_.openInput(name); });
  }
  Handle openOutput(const std::string& name) {
    return trapped([&] { return files_.openOutput(name); });
  }
  Handle openBinary(const std::string& name) {
    return trapped([&] { return files_.openBinary(name); });
  }
  std::string readLine(Handle h) {
    return trapped([&] { return files_.readLine(h); });
  }
  std::optional<std::string> readLineUpTo(Handle h, std::size_t longest) {
    return trapped([&] { return files_.readLineUpTo(h, longest); });
  }
  std::size_t longestName() const { return files_.longestName(); }
  bool atEnd(Handle h) {
    return trapped([&] { return files_.atEnd(h); });
  }
  std::int64_t skipLines(Handle h, std::int64_t count) {
    return trapped([&] { return files_.skipLines(h, count); });
  }
  void writeLine(Handle h, std::string_view text) {
    trapped([&] { files_.writeLine(h, text); });
  }
  void write(Handle h, std::string_view bytes) {
    trapped([&] { files_.write(h, bytes); });
  }
  std::size_t read(Handle h, std::span<std::uint8_t> buffer) {
    return trapped([&] { return files_.read(h, buffer); });
  }
  void seek(Handle h, std::int64_t position) {
    trapped([&] { files_.seek(h, position); });
  }
  std::int64_t position(Handle h) {
    return trapped([&] { return files_.position(h); });
  }
  std::int64_t length(Handle h) {
    return trapped([&] { return files_.length(h); });
  }
  void close(Handle h) {
    trapped([&] { files_.close(h); });
  }
  void closeAll() {
    trapped([&] { files_.closeAll(); });
  }
  std::vector<std::string> list(const std::string& pattern) {
    return trapped([&] { return files_.list(pattern); });
  }
  bool exists(const std::string& name) {
    return trapped([&] { return files_.exists(name); });
  }
  std::int64_t fileSize(const std::string& name) {
    return trapped([&] { return files_.fileSize(name); });
  }
  void remove(const std::string& name) {
    trapped([&] { files_.remove(name); });
  }
  void rename(const std::string& from, const std::string& to) {
    trapped([&] { files_.rename(from, to); });
  }

  bool insideCurrentDirectory(const std::string& name) {
    return trapped([&] { return files_.insideCurrentDirectory(name); });
  }

  /// The services without the trap, for code that handles its failures itself (the picture
  /// reader reports every failure as "not found").
  Files& untrapped() { return files_; }

 private:
  Files& files_;
  Program& program_;
};

}  // namespace qv
