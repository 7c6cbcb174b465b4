/*
 * Runs the built quorvane through the shell and hands back its exit status and both output
 * streams. The streams go to files in a scratch directory, which are read back before that
 * directory is removed on return. The other helpers prepare input files and read results byte for
 * byte.
 */
#include "tests/e2e/tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {

namespace {

// A single quote closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

ToolRun runQuorvane(const std::filesystem::path& directory, const std::vector<std::string>& args) {
  ScratchDirectory streams;
  // If cd fails, the && keeps the program from running in the wrong directory.
  std::string command =
      "cd " + shellQuoted(directory.string()) + " && " + shellQuoted(builtProgram("quorvane"));
  for (const std::string& arg : args)
    command += " " + shellQuoted(arg);
  command += " </dev/null >" + shellQuoted((streams.path() / "out").string()) + " 2>" +
             shellQuoted((streams.path() / "err").string());
  const int status = std::system(command.c_str());
  ToolRun run;
  // -1 means that no normal exit was reported, which includes a failure of system() itself.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readWhole(streams.path() / "out");
  run.err = readWhole(streams.path() / "err");
  return run;
}

ScratchDirectory::ScratchDirectory() {
  // mkdtemp replaces the six X's in place, so the string must be writable.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-tools-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

}  // namespace qv::e2e
