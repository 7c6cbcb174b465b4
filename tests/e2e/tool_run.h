#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::e2e {

/// What a run of a command line gave: its exit status and the two streams.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs the built program with these arguments in `directory`, without a terminal.
ToolRun runQuorvane(const std::filesystem::path& directory, const std::vector<std::string>& args);

/// A fresh directory under the system's temporary directory, removed with the object.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes a file of these bytes (a name may hold directories, which are made).
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

/// Lines joined with CR LF, each ended by it, as the program's text files are.
std::string crlfLines(const std::vector<std::string>& lines);

/// The whole of a file.
std::string readWhole(const std::filesystem::path& path);

}  // namespace qv::e2e
