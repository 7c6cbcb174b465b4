// A kill at the entry of every system call that creates, commits, renames, removes or syncs a
// file, one run for each: the real binary under strace's fault injection (SIGKILL at the N-th
// such call), driven in libvterm through a save, a repair and an import of a small document.
// Whatever call the kill meets, the files left are whole: each is its old or its new contents,
// never a part, and the old text always exists somewhere. Every state met is listed at the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/tool_run.h"
#include "tests/e2e/vterm_harness.h"
#include "tests/support/model_platform.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

const std::string fileCalls =
    "openat,open,creat,linkat,link,rename,renameat,renameat2,unlink,unlinkat,fsync,fdatasync,"
    "ftruncate,fchmod";

const char* const strace = "/usr/bin/strace";

// strace needs ptrace, which a container may forbid.
bool straceWorks() {
  return fs::exists(strace) &&
         std::system((std::string(strace) + " -o /dev/null true >/dev/null 2>&1").c_str()) == 0;
}

/// What the program is to be given: a text to wait for, then the keys to send.
struct Prompt {
  std::string shown;
  std::string keys;
};

/// One operation: the files before, how to start and drive it, and the judge of what a kill
/// left (a name for the state, or a complaint beginning with "BROKEN").
struct Scenario {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<std::string> arguments;
  std::vector<Prompt> script;
  std::function<std::string(const fs::path&)> judge;
  /// A run after each kill, as a user starts the program again (none when empty).
  std::vector<std::string> nextArguments = {};
  std::vector<Prompt> nextScript = {};
  /// Symbolic links made beside the files: name, target.
  std::map<std::string, std::string> links = {};
};

// Drives a started program through a script; its wait status, or -1 when it still runs.
int drive(VtermTerminal& t, const std::vector<Prompt>& script) {
  int status = -1;
  for (const Prompt& prompt : script) {
    t.waitUntil([&] {
      status = t.waitForExit(std::chrono::milliseconds(0));
      return status != -1 || t.screenText().find(prompt.shown) != std::string::npos;
    });
    if (status != -1) break;
    t.send(prompt.keys);
  }
  return status;
}

std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (!entry.is_directory()) found[entry.path().filename().string()] = readWhole(entry.path());
  return found;
}

// Names the program leaves while a file waits for its commit (".NAME.XXXXXX"); the next save of
// that file clears them.
std::size_t pendingNames(const std::map<std::string, std::string>& files) {
  std::size_t n = 0;
  for (const auto& [name, bytes] : files)
    n += name.starts_with(".");
  return n;
}

// Runs the scenario with a kill at the n-th file call; true when the kill came (false: the run
// went through to its end without meeting an n-th call).
bool runKilledAt(const Scenario& s, int n, const fs::path& dir, std::string& trail) {
  fs::current_path(dir);
  for (const auto& [name, bytes] : s.files) {
    if (const fs::path parent = fs::path(name).parent_path(); !parent.empty())
      fs::create_directories(parent);
    test::writeFile(name, bytes);
  }
  for (const auto& [name, target] : s.links)
    fs::create_symlink(target, name);
  std::vector<std::string> argv = {
      strace,
      "-f",
      "-o",
      "/dev/null",
      "-e",
      "trace=" + fileCalls,
      "-e",
      "inject=" + fileCalls + ":signal=SIGKILL:when=" + std::to_string(n),
      builtProgram("quorvane")};
  argv.insert(argv.end(), s.arguments.begin(), s.arguments.end());
  VtermTerminal t(argv);
  int status = drive(t, s.script);
  if (status == -1) status = t.waitForExit();
  trail = t.screenText();
  const bool killed = status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (status == -1) t.signal(SIGKILL);
  if (killed && !s.nextScript.empty()) {
    std::vector<std::string> next = {builtProgram("quorvane")};
    next.insert(next.end(), s.nextArguments.begin(), s.nextArguments.end());
    VtermTerminal again(next);
    drive(again, s.nextScript);
    again.waitForExit();
    trail += "\nthe next run:\n" + again.screenText();
  }
  return killed;
}

void sweep(const Scenario& s, const std::string& finalState) {
  if (!straceWorks()) GTEST_SKIP() << strace << " cannot trace here";
  SCOPED_TRACE(s.name);
  std::set<std::string> states;
  int n = 1;
  for (;; ++n) {
    const test::TempDir dir;
    std::string trail;
    const bool killed = runKilledAt(s, n, dir.path(), trail);
    const std::string state = s.judge(dir.path());
    ASSERT_FALSE(state.starts_with("BROKEN")) << "kill at call " << n << ": " << state << "\n"
                                              << trail;
    if (!killed) {
      EXPECT_EQ(state, finalState) << "the run that was not killed\n" << trail;
      break;
    }
    states.insert(state);
    ASSERT_LT(n, 400) << "the operation never ended";
  }
  std::string met;
  for (const std::string& state : states)
    met += "  " + state + "\n";
  std::printf("%s: %d kills; states met:\n%s", s.name, n - 1, met.c_str());
}

const std::string bookText = crlfLines({"See the index below.", "", "Index"});
const std::string bookControl = crlfLines({"BOOK.TXT", "3", "0"});
const std::string savedControl = crlfLines({"BOOK.TXT", "3", "1", "1", "9", "13", "2"});

const std::vector<Prompt> pastTheColours = {{"Do you have a color monitor (Y/N)?", "y"},
                                            {"Is this OK (Y/N)?", "y"}};

std::vector<Prompt> withColours(std::vector<Prompt> rest) {
  rest.insert(rest.begin(), pastTheColours.begin(), pastTheColours.end());
  return rest;
}

TEST(KillSweep, ASaveLeavesEachFileOldOrNew) {
  const Scenario save{
      "save",
      {{"BOOK.TXT", bookText}, {"BOOK.QVF", bookControl}},
      {"BOOK"},
      withColours({{"<Q>uit", "\033[C\033[C\033[C\033[C\033[C\033[C\033[C\033[Cm"},
                   {"Use cursor key to mark, then press ENTER.", "\033[C\033[C\033[C\033[C\r"},
                   {"Move cursor to destination line and press <M>.", "\033[B\033[Bm"},
                   {"<Q>uit", "d"},
                   {"Save encoded text file also (Y/N)?", "y"},
                   {"<Q>uit", "qn"}}),
      [](const fs::path& dir) -> std::string {
        const auto files = filesIn(dir);
        if (files.at("BOOK.TXT") != bookText) return "BROKEN: the text changed";
        const std::string& control = files.at("BOOK.QVF");
        std::string state = control == bookControl    ? "control old"
                            : control == savedControl ? "control new"
                                                      : "BROKEN: control file " + control;
        if (files.contains("BOOK.ETF")) {
          const std::string& etf = files.at("BOOK.ETF");
          if (!etf.ends_with("Index\r\n") || etf.size() < bookText.size())
            return "BROKEN: encoded file " + etf;
          state += ", encoded new";
        }
        if (const std::size_t pending = pendingNames(files)) state += ", a name left to clear";
        if (files.size() - pendingNames(files) > 3) return "BROKEN: a file more";
        return state;
      }};
  sweep(save, "control new, encoded new");
}

TEST(KillSweep, ARepairKeepsTheOldTextSomewhere) {
  const std::string tabbed = "a\tTAB\r\nline two\r\n";
  const std::string repaired = "a   TAB\r\nline two\r\n";  // a TAB is 3 blanks by default
  const Scenario repair{
      "repair",
      {{"T.TXT", tabbed}},
      {},
      withColours({{"File type?", "1"},
                   {"File name?", "T.TXT\r"},
                   {"ATTENTION", "y"},
                   {"(default=3)?", "\r\r\r"},
                   {"<Q>uit", "qn"}}),
      [&](const fs::path& dir) -> std::string {
        const auto files = filesIn(dir);
        const auto has = [&](const char* name, const std::string& bytes) {
          return files.contains(name) && files.at(name) == bytes;
        };
        if (!has("T.TXT", tabbed) && !has("T.BAK", tabbed))
          return "BROKEN: the old text is nowhere";
        if (files.contains("T.TXT") && !has("T.TXT", tabbed) && !has("T.TXT", repaired))
          return "BROKEN: T.TXT is " + files.at("T.TXT");
        std::string state = has("T.TXT", tabbed)     ? "text old"
                            : has("T.TXT", repaired) ? "text new"
                                                     : "text under its backup name";
        if (has("T.BAK", tabbed)) state += ", backup";
        if (files.contains("T.QVF")) state += ", control file";
        if (pendingNames(files)) state += ", a name left to clear";
        return state;
      }};
  sweep(repair, "text new, backup");
}

// An import of BOOK.ETF whose text file and control file are in `where` ("" or a directory
// with a "/"), reached from the current directory through symbolic links when it is not.
Scenario importScenario(const char* name, const std::string& where) {
  const std::string etf =
      crlfLines({"See the \x01\x84\x83index\x7f below.", "a new line", "", "\x02\x84\x83Index"});
  const std::string newText = crlfLines({"See the index below.", "a new line", "", "Index"});
  const std::string newControl = crlfLines({"BOOK.TXT", "4", "1", "1", "9", "13", "3"});
  std::map<std::string, std::string> links;
  if (!where.empty())
    for (const std::string file : {"BOOK.TXT", "BOOK.QVF"})
      links[file] = where + file;
  return Scenario{
      name,
      {{where + "BOOK.TXT", bookText}, {where + "BOOK.QVF", bookControl}, {"BOOK.ETF", etf}},
      {},
      withColours({{"File type?", "3"}, {"<Q>uit", "q"}}),
      [=](const fs::path& dir) -> std::string {
        for (const auto& [link, target] : links)
          if (!fs::is_symlink(dir / link) || fs::read_symlink(dir / link) != target)
            return "BROKEN: " + link + " is no longer the link to " + target;
        if (test::readFile(dir / "BOOK.ETF") != etf) return "BROKEN: the encoded file changed";
        const auto files = filesIn(dir / where);
        if (!files.contains("BOOK.TXT")) return "BROKEN: no BOOK.TXT";
        const std::string& text = files.at("BOOK.TXT");
        const std::string& control = files.at("BOOK.QVF");
        std::string state;
        if (text == bookText && control == bookControl) {
          state = "both old";
        } else if (text == newText && control == newControl) {
          state = "both new";
        } else {
          return "BROKEN: text " + text + " with control " + control;
        }
        if (files.contains("BOOK.bfx")) state += ", backup";
        if (pendingNames(files)) state += ", a name left to clear";
        if (!where.empty() && pendingNames(filesIn(dir))) return "BROKEN: a file beside the links";
        return state;
      },
      {"BOOK"},
      withColours({{"<Q>uit", "q"}}),
      links};
}

TEST(KillSweep, AnImportLeavesTheDocumentOldOrNewForTheNextRun) {
  sweep(importScenario("import", ""), "both new");
}

// Through links the same steps are made where they lead, and the next run finds them there.
TEST(KillSweep, AnImportThroughSymbolicLinksLeavesTheDocumentOldOrNewWhereTheyLead) {
  sweep(importScenario("import through links", "shared/"), "both new");
}

}  // namespace
}  // namespace qv::e2e
