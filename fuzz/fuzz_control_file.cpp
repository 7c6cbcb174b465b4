// libFuzzer target: the control-file reader and the loader of the text file it names, run as
// the program runs them, on real files in a scratch directory. The input is the control file,
// a byte FFh, then the text file T.TXT (a control file without FFh gets an empty text file).
// Whatever the bytes, the program ends or reaches the command loop, never touches a cell
// outside the screen, and a document it opens has a link table and line count in range.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/command_interpreter.h"
#include "platform/device_error.h"
#include "platform/disk_files.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/text_screen.h"
#include "platform/video_adapter.h"
#include "shell/program.h"

namespace {

struct KeysUsedUp {};

// No keys at all: the first wait for a key (the command loop, "Press space bar") ends the run.
class NoKeys : public qv::KeySource {
 public:
  std::optional<qv::Key> poll() override { throw KeysUsedUp{}; }
};

class NoMouse : public qv::MouseDriver {
 public:
  std::int16_t call(int) override { return 0; }
};

class NoInterpreter : public qv::CommandInterpreter {
 public:
  qv::ProgramRun run(const std::string&) override { return qv::ProgramRun::finished; }
};

std::string scratch;  // the directory the files are in, ending in "/"

// The files of the scratch directory only: a name with a directory part is not found, so a
// mutated name cannot make the reader read the machine's own files or devices.
class ScratchFiles : public qv::DiskFiles {
 public:
  qv::Handle openInput(const std::string& name) override {
    return DiskFiles::openInput(here(name));
  }
  qv::Handle openBinary(const std::string& name) override {
    return DiskFiles::openBinary(here(name));
  }
  bool exists(const std::string& name) override { return DiskFiles::exists(here(name)); }
  std::int64_t fileSize(const std::string& name) override {
    return DiskFiles::fileSize(here(name));
  }

 private:
  static std::string here(const std::string& name) {
    if (name.find_first_of("/\\") != std::string::npos)
      throw qv::DeviceError(qv::ErrorNumber::pathNotFound, name);
    return scratch + name;
  }
};

void writeFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(scratch + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_control_file.XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) std::abort();
  scratch = std::string(dir) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t split = 0;
  while (split < size && data[split] != 0xFF)
    ++split;
  writeFile("F.QVF", data, split);
  writeFile("T.TXT", data + std::min(split + 1, size), size - std::min(split + 1, size));

  qv::TextScreen screen;
  NoKeys keys;
  NoMouse mouse;
  ScratchFiles files;
  NoInterpreter interpreter;
  qv::VideoAdapter video;
  qv::Program p(qv::Platform{screen, keys, mouse, files, interpreter, video});
  qv::createEmptyDocument(p.document);
  p.trapInstalled = true;
  p.document.controlFileName = "F";
  try {
    qv::runProgram(p, qv::Step::readControlFile);
  } catch (const KeysUsedUp&) {
    files.discardAll();
  }
  const qv::Document& d = p.document;
  if (d.linkCount < 0 || d.linkCount > qv::Document::maxLinks) std::abort();
  if (d.lineCount < 0) std::abort();
  if (screen.row() < 1 || screen.row() > qv::TextScreen::rows || screen.column() < 1 ||
      screen.column() > qv::TextScreen::columns + 1)
    std::abort();
  return 0;
}
