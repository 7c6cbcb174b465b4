#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/disk_files.h"
#include "platform/video_adapter.h"
#include "shell/program.h"

namespace qv::test {

/// Thrown when a test's key script is used up, so that no test can hang.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script used up") {}
};

/// A mouse whose button reads are scripted; position in text cells.
class ScriptedMouse : public MouseDriver {
 public:
  std::int16_t call(int code) override;
  int wheelTurns() override { return std::exchange(wheel, 0); }

  /// A click: the button goes down, then up, with the pointer at column, row.
  void click(int buttons, int column, int row);

  bool present = true;
  int column = 1;
  int row = 1;
  std::deque<int> buttonReads;  ///< results of the next operation-3 calls; then 0
  std::vector<int> calls;       ///< every operation code called
  int idleReads = 0;            ///< operation-3 calls in a row that found the script empty
  int wheel = 0;                ///< notches not yet read (negative up)
};

/// Keys from a script in a short notation: plain characters stand for themselves; <Up>,
/// <Down>, <Left>, <Right>, <PgUp>, <PgDn>, <Home>, <End>, <Ins>, <Del>, <Esc>, <Enter>, <BS>,
/// <C-PgUp>, <C-PgDn>, <C-Home>, <C-End>, <A-x> (Alt+letter), <C-x> (Ctrl+letter), <0,NN>
/// (extended key NN), <NN> (character NN), <none> (one poll that finds no key),
/// <click:B@C,R> (buttons B: L, R or LR, released at column C, row R), <wheel:N> (N notches of
/// the wheel, negative up, with a poll that finds no key) and <paste:TEXT> (the
/// characters of TEXT, up to the next ">", as pasted keys).
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(ScriptedMouse& mouse) : mouse_(mouse) {}
  std::optional<Key> poll() override;

  void add(const std::string& script);
  bool empty() const { return events_.empty(); }

 private:
  struct Event {
    std::optional<Key> key;
    int clickButtons = 0;
    int wheel = 0;
    int column = 0;
    int row = 0;
  };
  ScriptedMouse& mouse_;
  std::deque<Event> events_;
};

/// Records the command lines it is asked to run; each ends as `outcome` says.
class RecordingInterpreter : public CommandInterpreter {
 public:
  ProgramRun run(const std::string& commandLine) override {
    commands.push_back(commandLine);
    return outcome;
  }
  std::vector<std::string> commands;
  ProgramRun outcome = ProgramRun::finished;
};

/// A fresh temporary directory that is the current directory while the object lives.
class TempDir {
 public:
  TempDir();
  /// In another place than the system's temporary directory (a memory file system).
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

/// A place for a TempDir in memory when the machine has a memory file system, for tests of
/// many saves, which would otherwise wait for the disk's syncs.
std::filesystem::path memoryPlace();

/// Writes bytes to a file exactly as given.
void writeFile(const std::filesystem::path& name, const std::string& bytes);
std::string readFile(const std::filesystem::path& name);
/// Every entry below a directory, by its path from there, with symbolic links not followed: a
/// file's bytes, "-> TARGET" for a link, "<dir>" for a directory. Two snapshots compare the
/// whole tree byte for byte.
std::map<std::string, std::string> treeOf(const std::filesystem::path& top);
/// The lines joined with CR LF after each.
std::string crlfLines(const std::vector<std::string>& lines);
/// The lines of a file as the loader cuts them: at CR LF only, the rest making a last line.
std::vector<std::string> cutAtCrLf(const std::string& bytes);
/// Random text for the line-cutting properties, at least `size` bytes: lines of 0 to 300
/// characters with lone CRs and LFs, TABs, NULs and 1Ah among letters, blanks and bytes of 128
/// and above, most ended by CR LF; sometimes without a line end after the last.
std::string randomLines(std::mt19937& random, std::size_t size);
/// "line 1" to "line COUNT".
std::vector<std::string> numberedLines(int count);

/// A program on the model platform, in a fresh temporary directory.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();

  /// Sets a program up as the tests' own: the trap installed, no mouse, the command bar.
  static void prepare(Program& p);
  /// Runs steps from `first` until the program ends (true) or the key script is used up
  /// (false).
  bool runFrom(Step first) { return runFrom(program, first); }
  static bool runFrom(Program& p, Step first);
  /// Runs steps from `first`; true when the program ended or the page was handed to the command
  /// loop (which then finds the key script used up).
  bool runToCommandLoop(Step first) { return runToCommandLoop(program, first); }
  bool runToCommandLoop(Program& p, Step first) { return runFrom(p, first) || waitingForCommand(); }
  /// The command loop has placed its block cursor and waits.
  bool waitingForCommand() const {
    return screen.cursorShape() == CursorShape::block && screen.cursorVisible();
  }
  /// Writes a text file and opens it as the document the loaders would make of it, with the
  /// links given; the page is not drawn.
  void openDocument(const std::vector<std::string>& lines, const std::vector<Link>& links = {},
                    const std::string& textName = "TEST.TXT");

  /// Screen row r as text (trailing blanks kept, 80 characters).
  std::string row(int r) const { return screen.rowText(r); }
  /// Screen row r without trailing blanks.
  std::string trimmedRow(int r) const;
  /// The names in the test's directory, sorted.
  std::vector<std::string> filesHere() const;
  Attribute attributeAt(int r, int c) const { return screen.at(r, c).attribute; }

  TempDir dir;
  TextScreen screen;
  ScriptedMouse mouse;
  ScriptedKeys keys{mouse};
  DiskFiles diskFiles;
  RecordingInterpreter interpreter;
  VideoAdapter video;
  Program program{Platform{screen, keys, mouse, diskFiles, interpreter, video}};
};

}  // namespace qv::test
