#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/device_error.h"
#include "platform/files.h"

namespace qv {

struct Program;

/// Sends a failure to the error trap. Returns only when the trap asks for the failed
/// operation to be carried out again; otherwise it throws EndProgram or ResumeAt. `givenUp`
/// is what row 25 tells after Esc has given the operation up at a device message
/// ("GUIDE.QVF could not be written.").
void handleDeviceError(Program& p, int number, const std::string& givenUp = {});
/// As above, for a failure as the platform threw it (an ambiguous name names itself).
void handleDeviceError(Program& p, const DeviceError& error, const std::string& givenUp = {});
/// The call that a device message stopped has been carried out again and has worked: row 25,
/// which still asks the user to fix the drive, is blanked, the cursor left where it is.
void clearDeviceMessage(Program& p);

/// Carries out the operation until it works: each failure goes to `report`, which hands it to
/// the error trap; the trap returns only when the operation is to be carried out again (a
/// device message answered with the space bar). Once a call carried out again has worked, its
/// device message is taken off row 25.
template <typename Operation, typename Report>
auto retriedInTrap(Program& p, Operation operation, Report report) -> decltype(operation()) {
  for (bool again = false;; again = true) {
    try {
      if constexpr (std::is_void_v<decltype(operation())>) {
        operation();
        if (again) clearDeviceMessage(p);
        return;
      } else {
        auto result = operation();
        if (again) clearDeviceMessage(p);
        return result;
      }
    } catch (const DeviceError& error) {
      report(error);
    }
  }
}

/// The file services as the system uses them: a `Files` that passes every call on to the
/// platform's inside the error trap, so that no call site can forget it. A device message
/// repeats the call once the user is ready, or gives it up on Esc; for that message the
/// decorator knows the name of every file it opened.
class TrappedFiles : public Files {
 private:
  enum class Use { reading, writing };

  template <typename Operation>
  auto trapped(const std::string& name, Use use, Operation operation) -> decltype(operation()) {
    return retriedInTrap(program_, operation, [&](const DeviceError& error) {
      handleDeviceError(program_, error, givenUp(name, use));
    });
  }
  // For a call on an open file; its name is looked up only when the call fails.
  template <typename Operation>
  auto trapped(Handle h, Operation operation) -> decltype(operation()) {
    return retriedInTrap(program_, operation, [&](const DeviceError& error) {
      const auto it = open_.find(h);
      const OpenFile file = it == open_.end() ? OpenFile{} : it->second;
      handleDeviceError(program_, error,
                        givenUp(file.name, file.output ? Use::writing : Use::reading));
    });
  }
  Handle opened(const std::string& name, bool output, Handle h) {
    open_[h] = OpenFile{name, output};
    return h;
  }
  static std::string givenUp(const std::string& name, Use use) {
    return (name.empty() ? std::string("A file") : name) +
           (use == Use::writing ? " could not be written." : " could not be read.");
  }
  // The name for a failure of closeAll: the one output file open, when there is one.
  std::string outputName() const {
    std::string name;
    for (const auto& [h, file] : open_) {
      if (!file.output) continue;
      if (!name.empty()) return {};
      name = file.name;
    }
    return name;
  }

 public:
  TrappedFiles(Files& files, Program& program) : files_(files), program_(program) {}

  Handle openInput(const std::string& name) override {
    return opened(name, false, trapped(name, Use::reading, [&] { return files_.openInput(name); }));
  }
  Handle openOutput(const std::string& name) override {
    return opened(name, true, trapped(name, Use::writing, [&] { return files_.openOutput(name); }));
  }
  Handle openBinary(const std::string& name) override {
    return opened(name, false,
                  trapped(name, Use::reading, [&] { return files_.openBinary(name); }));
  }
  std::string readLine(Handle h) override {
    return trapped(h, [&] { return files_.readLine(h); });
  }
  std::optional<std::string> readLineUpTo(Handle h, std::size_t longest) override {
    return trapped(h, [&] { return files_.readLineUpTo(h, longest); });
  }
  std::size_t longestName() const override { return files_.longestName(); }
  bool atEnd(Handle h) override {
    return trapped(h, [&] { return files_.atEnd(h); });
  }
  std::int64_t skipLines(Handle h, std::int64_t count) override {
    return trapped(h, [&] { return files_.skipLines(h, count); });
  }
  void writeLine(Handle h, std::string_view text) override {
    trapped(h, [&] { files_.writeLine(h, text); });
  }
  void write(Handle h, std::string_view bytes) override {
    trapped(h, [&] { files_.write(h, bytes); });
  }
  std::size_t read(Handle h, std::span<std::uint8_t> buffer) override {
    return trapped(h, [&] { return files_.read(h, buffer); });
  }
  void seek(Handle h, std::int64_t position) override {
    trapped(h, [&] { files_.seek(h, position); });
  }
  std::int64_t position(Handle h) override {
    return trapped(h, [&] { return files_.position(h); });
  }
  std::int64_t length(Handle h) override {
    return trapped(h, [&] { return files_.length(h); });
  }
  void close(Handle h) override {
    trapped(h, [&] { files_.close(h); });
    open_.erase(h);
  }
  void closeAll() override {
    trapped(outputName(), Use::writing, [&] { files_.closeAll(); });
    open_.clear();
  }
  void holdDirectorySyncs() override { files_.holdDirectorySyncs(); }
  void syncHeldDirectories() override {
    trapped(outputName(), Use::writing, [&] { files_.syncHeldDirectories(); });
  }
  /// Closes every file as the error trap does: output files not yet closed are thrown away.
  void discardAll() override {
    files_.discardAll();
    open_.clear();
  }
  std::vector<std::string> list(const std::string& pattern) override {
    return trapped("The list of files", Use::reading, [&] { return files_.list(pattern); });
  }
  bool exists(const std::string& name) override {
    return trapped(name, Use::reading, [&] { return files_.exists(name); });
  }
  std::int64_t fileSize(const std::string& name) override {
    return trapped(name, Use::reading, [&] { return files_.fileSize(name); });
  }
  void remove(const std::string& name) override {
    trapped(name, Use::writing, [&] { files_.remove(name); });
  }
  void rename(const std::string& from, const std::string& to) override {
    trapped(from, Use::writing, [&] { files_.rename(from, to); });
  }
  void replace(const std::string& from, const std::string& to) override {
    trapped(to, Use::writing, [&] { files_.replace(from, to); });
  }
  bool existsExactly(const std::string& name) override {
    return trapped(name, Use::reading, [&] { return files_.existsExactly(name); });
  }
  Handle openOutputExactly(const std::string& name) override {
    return opened(name, true,
                  trapped(name, Use::writing, [&] { return files_.openOutputExactly(name); }));
  }
  void removeExactly(const std::string& name) override {
    trapped(name, Use::writing, [&] { files_.removeExactly(name); });
  }
  void replaceExactly(const std::string& from, const std::string& to) override {
    trapped(to, Use::writing, [&] { files_.replaceExactly(from, to); });
  }
  bool linkExactly(const std::string& from, const std::string& to) override {
    return trapped(to, Use::writing, [&] { return files_.linkExactly(from, to); });
  }

  void makeDirectories(const std::string& path) override {
    trapped(path, Use::writing, [&] { files_.makeDirectories(path); });
  }
  std::string pathOf(const std::string& name) override {
    return trapped(name, Use::reading, [&] { return files_.pathOf(name); });
  }
  std::string fileIdentity(const std::string& name) override {
    return trapped(name, Use::reading, [&] { return files_.fileIdentity(name); });
  }

  bool insideCurrentDirectory(const std::string& name) override {
    return trapped(name, Use::reading, [&] { return files_.insideCurrentDirectory(name); });
  }

  SymbolicLink symbolicLinkOf(const std::string& name) override {
    return trapped(name, Use::reading, [&] { return files_.symbolicLinkOf(name); });
  }
  std::string writtenFileOf(const std::string& name) override {
    return trapped(name, Use::writing, [&] { return files_.writtenFileOf(name); });
  }

  /// The services without the trap, for code that handles its failures itself (the picture
  /// reader reports every failure as "not found").
  Files& untrapped() { return files_; }

 private:
  struct OpenFile {
    std::string name;
    bool output = false;
  };
  Files& files_;
  Program& program_;
  std::map<Handle, OpenFile> open_;  ///< the files opened here, for the trap's messages
};

}  // namespace qv
