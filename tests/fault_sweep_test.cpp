// Every operation that writes files, run once for each file-service call it makes with that
// call failing: the files are whole (old or new, never half), no temporary file is left, the
// trap told the user, and the program goes on working once the fault is gone. Beside the files
// of each operation lie twins of their names in other cases and files that share their base:
// with a fault and without one, every file but the operation's own stays byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include "document/document.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // name -> bytes

// Where a run stopped: the command loop waits for a command, or a "File name" prompt for a
// name (after a failed repair, or a text file that could not be opened).
enum class Stop { commandLoop, prompt, end };
struct Stopped {
  Stop where;
};

// Answers what the program asks, from what the cursor's row shows: the device
// messages with the space bar (try again) or Esc (give up), "Press space bar to continue."
// with the space bar, the encoded-text-file question as the operation wants, the guard
// question and the repair's offer with Y, the repair's numbers with their defaults. Notes
// every message of the error trap it sees.
class Responder : public KeySource {
 public:
  Responder(const TextScreen& screen, bool giveUp, char etfAnswer)
      : screen_(screen), giveUp_(giveUp), etfAnswer_(etfAnswer) {}
  std::optional<Key> poll() override {
    if (++polls_ > 500)
      throw std::runtime_error("the program keeps asking: " + screen_.rowText(25));
    // The question is on the cursor's row: row 25 for the messages, which may stay there
    // after they are answered.
    const std::string asked = screen_.rowText(screen_.row());
    const auto holds = [&](const char* text) { return asked.find(text) != std::string::npos; };
    if (holds("and press space bar.")) {
      trapMessages.push_back(asked);
      return giveUp_ ? keys::escape : keys::space;
    }
    if (holds("Press space bar to continue.")) {
      trapMessages.push_back(asked);
      return keys::space;
    }
    if (holds("Save encoded text file also")) return charKey(etfAnswer_);
    if (holds("Save modified file")) return charKey('y');
    if (holds("Do you want Quorvane Generator to do this")) return charKey('y');
    if (holds("(default=")) return keys::enter;
    if (holds("File name?")) throw Stopped{Stop::prompt};
    if (screen_.cursorVisible() && screen_.cursorShape() == CursorShape::block)
      throw Stopped{Stop::commandLoop};
    throw std::runtime_error("unexpected wait for a key: " + asked);
  }
  std::vector<std::string> trapMessages;

 private:
  const TextScreen& screen_;
  bool giveUp_;
  char etfAnswer_;
  int polls_ = 0;
};

struct Fault {
  const char* what;
  int number;
  bool giveUp;  // Esc at the device message
};
const Fault faults[] = {
    {"disk full, space bar", 61, false}, {"disk full, Esc", 61, true},
    {"I/O error, space bar", 57, false}, {"I/O error, Esc", 57, true},
    {"read-only, space bar", 70, false}, {"read-only, Esc", 70, true},
    {"permission denied", 75, false},
};

// One operation of the sweep: the files before it, how to start it, and which files change.
struct Operation {
  const char* name;
  Files before;
  std::function<void(Program&)> prepare;
  Step first;
  char etfAnswer;
  // The files it changes, in groups that change together: after a fault the files of a group
  // are all as before or all as after.
  std::vector<std::vector<std::string>> groups;
  // The documented backup: it may hold the old text of the first file of the first group,
  // which is then missing or new.
  std::string backupName;
  // The file system gives no file a second name (vfat): the backup is a copy.
  bool linksRefused = false;
};

const std::vector<std::string> bookLines = {"See the index.", "More text", "Index"};
const std::string bookControl = crlfLines({"BOOK.TXT", "3", "0"});

// The files of an operation with others beside them that it must never touch: twins of its
// names (in other cases) and files that share their base.
Files withNeighbours(Files files, const Files& neighbours) {
  files.insert(neighbours.begin(), neighbours.end());
  return files;
}
const Files bookNeighbours = {{"book.txt", "a twin of the text\r\n"},
                              {"book.qvf", crlfLines({"book.txt", "1", "0"})},
                              {"BOOK.v2.TXT", "a text of another base\r\n"},
                              {"BOOK.v2.QVF", crlfLines({"BOOK.v2.TXT", "1", "0"})},
                              {"BOOK.BAK", "the repair's backup\r\n"}};

// The first line of a text file as the loader reads it.
std::string firstLine(const std::string& bytes) {
  return bytes.substr(0, std::min(bytes.find('\r'), bytes.size()));
}

class FaultSweepTest : public ProgramTest {
 protected:
  void writeAll(const Files& files) {
    for (const auto& entry : fs::directory_iterator(place.path()))
      fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files)
      writeFile(name, bytes);
  }
  Files readAll() const {
    Files files;
    for (const auto& entry : fs::directory_iterator(place.path()))
      files[entry.path().filename().string()] = readFile(entry.path());
    return files;
  }
  bool screenShows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  }
  static Stop runUntilStopped(Program& p, Step first) {
    try {
      runProgram(p, first);
      return Stop::end;
    } catch (const Stopped& stopped) {
      return stopped.where;
    } catch (const std::runtime_error& stuck) {  // the responder found no way on
      ADD_FAILURE() << stuck.what();
      return Stop::prompt;
    }
  }
  void prepareBook(Program& p) {
    openDocument(bookLines, {Link{1, 9, 13, 2}}, "BOOK.TXT");
    p.document = program.document;
    p.document.documentChanged = -1;
    p.view = program.view;
    p.trapInstalled = true;
  }

  Operation controlFileSave(char etfAnswer, const char* name) {
    return Operation{name,
                     withNeighbours({{"BOOK.TXT", crlfLines(bookLines)}, {"BOOK.QVF", bookControl}},
                                    bookNeighbours),
                     [this](Program& p) { prepareBook(p); },
                     Step::diskCommand,
                     etfAnswer,
                     {{"BOOK.QVF"}, {"BOOK.ETF"}},
                     ""};
  }
  Operation import(bool linksRefused = false) {
    return Operation{linksRefused ? "import of an encoded text file, the backup copied"
                                  : "import of an encoded text file",
                     withNeighbours({{"BOOK.TXT", crlfLines(bookLines)},
                                     {"BOOK.QVF", bookControl},
                                     {"BOOK.ETF", crlfLines({"New \x01\x84\x83words\x7f here",
                                                             "and more", "\x02\x84\x83Words"})},
                                     {"book.etf", "a twin of the encoded file\r\n"},
                                     {"book.bfx", "a twin of the backup\r\n"},
                                     {"Book.BFX", "another twin of the backup\r\n"}},
                                    bookNeighbours),
                     [this](Program& p) {
                       prepareBook(p);
                       p.document.documentChanged = 0;
                       p.chosenFileName = "BOOK.ETF";
                     },
                     Step::decodeEtf,
                     'n',
                     {{"BOOK.TXT", "BOOK.QVF"}},
                     "BOOK.bfx",
                     linksRefused};
  }
  Operation repair(bool linksRefused = false) {
    return Operation{
        linksRefused ? "repair of a new text file, the backup copied" : "repair of a new text file",
        withNeighbours({{"BOOK.TXT", crlfLines(bookLines)},
                        {"BOOK.QVF", bookControl},
                        {"NOTES.TXT", "First\tline\r\nsecond line\r\n"},
                        {"notes.txt", "a twin of the text\r\n"},
                        {"notes.bak", "a twin of the backup\r\n"},
                        {"Notes.Bak", "another twin of the backup\r\n"},
                        {"NOTES.v2.TXT", "a sibling\r\n"}},
                       bookNeighbours),
        [this](Program& p) {
          prepareBook(p);
          p.document.documentChanged = 0;
          p.chosenFileName = "NOTES.TXT";
        },
        Step::examineTextFile,
        'n',
        {{"NOTES.TXT", "NOTES.BAK"}},
        "NOTES.BAK",
        linksRefused};
  }

  // The whole sweep of one operation; returns the number of calls it makes.
  int sweep(const Operation& op) {
    // A run without faults gives the call count and the files as they are afterwards.
    writeAll(op.before);
    FaultyFiles counting(diskFiles);
    if (op.linksRefused) counting.refuseLinks();
    Responder cleanKeys(screen, false, op.etfAnswer);
    {
      Program p{Platform{screen, cleanKeys, mouse, counting, interpreter, video}};
      op.prepare(p);
      counting.failOnCall(0, 0);
      EXPECT_EQ(runUntilStopped(p, op.first), Stop::commandLoop) << op.name;
    }
    const int calls = counting.allCalls();
    const Files after = readAll();
    checkFiles(op, after, after);  // without a fault, too, only its own files change

    for (int call = 1; call <= calls; ++call) {
      for (const Fault& fault : faults) {
        SCOPED_TRACE(std::string(op.name) + ", call " + std::to_string(call) + " of " +
                     std::to_string(calls) + ", " + fault.what);
        writeAll(op.before);
        FaultyFiles faulty(diskFiles);
        if (op.linksRefused) faulty.refuseLinks();
        Responder responder(screen, fault.giveUp, op.etfAnswer);
        Program p{Platform{screen, responder, mouse, faulty, interpreter, video}};
        op.prepare(p);
        const int bells = screen.bells();
        faulty.failOnCall(call, fault.number);
        const Stop stop = runUntilStopped(p, op.first);
        const FaultyFiles::Call failed = faulty.log.at(static_cast<std::size_t>(call - 1));
        faulty.clearFaults();

        checkFiles(op, readAll(), after);
        // The trap told the user, unless the call lies outside it by design: the removal of
        // the import's backup once both new files are in place.
        const bool outsideTheTrap =
            failed.operation == FaultyFiles::Operation::remove && failed.name == op.backupName;
        if (!outsideTheTrap) {
          EXPECT_GT(screen.bells(), bells);
          EXPECT_TRUE(!responder.trapMessages.empty() || screenShows("Program aborting.") ||
                      screenShows("not found."));
        }
        expectUsable(op, p, stop, after);
      }
    }
    return calls;
  }

  // The files of each group are all as before or all as after; the documented backup may hold
  // the old text of the first of them; nothing else is in the directory but what was there.
  void checkFiles(const Operation& op, const Files& now, const Files& after) {
    const auto same = [&](const Files& files, const std::string& name) {
      const auto is = now.find(name);
      const auto was = files.find(name);
      return was == files.end() ? is == now.end() : is != now.end() && is->second == was->second;
    };
    const std::string& first = op.groups.front().front();
    const bool backupHolds = !op.backupName.empty() && now.count(op.backupName) &&
                             now.at(op.backupName) == op.before.at(first) &&
                             !same(op.before, first);
    std::vector<std::string> changed;
    for (const auto& group : op.groups) {
      bool old = true;
      bool fresh = true;
      for (const std::string& name : group) {
        changed.push_back(name);
        if (backupHolds && (name == first || name == op.backupName)) continue;
        old = old && same(op.before, name);
        fresh = fresh && same(after, name);
      }
      EXPECT_TRUE(old || fresh) << group.front() << " and the files written with it disagree";
    }
    for (const auto& [name, bytes] : now) {
      if (std::find(changed.begin(), changed.end(), name) != changed.end()) continue;
      if (name == op.backupName && backupHolds) continue;
      if (op.before.count(name)) {
        EXPECT_EQ(bytes, op.before.at(name)) << name << " was changed";
      } else {
        ADD_FAILURE() << "left behind: " << name;
      }
    }
  }

  // The page shows the document whose text is on disk under its name (or, when the text of a
  // document just written could not be read back, nothing), and the operation works once the
  // fault is gone.
  void expectUsable(const Operation& op, Program& p, Stop stop, const Files& after) {
    if (stop == Stop::end) {  // the program ended: it starts again on the files as they are
      p.document.controlFileName = "BOOK";
      p.trapInstalled = true;
      ASSERT_EQ(runUntilStopped(p, Step::openDocumentByName), Stop::commandLoop);
    }
    if (stop != Stop::prompt) {
      ASSERT_EQ(runUntilStopped(p, Step::drawPage), Stop::commandLoop);
      const std::string shown = trimmedRow(1);
      const std::string text = firstLine(readFile(p.document.textFileName));
      if (!shown.empty() || p.document.windowLast != 0) {
        EXPECT_EQ(shown, text) << "the page of " << p.document.textFileName;
      }
      if (op.first == Step::diskCommand) {
        EXPECT_EQ(p.document.documentChanged, readFile("BOOK.QVF") == bookControl ? -1 : 0);
      }
    }
    op.prepare(p);
    EXPECT_EQ(runUntilStopped(p, op.first), Stop::commandLoop) << "second try";
    for (const auto& group : op.groups) {
      for (const std::string& name : group) {
        if (after.count(name)) {
          EXPECT_EQ(readFile(name), after.at(name)) << "second try: " << name;
        }
      }
    }
  }

  TempDir place{memoryPlace()};  // the current directory while the test runs
};

TEST_F(FaultSweepTest, EveryCallOfEveryWritingOperationFailsOnceAndNothingIsLost) {
  const Operation operations[] = {
      controlFileSave('n', "save of the control file"),
      controlFileSave('y', "save of the control and encoded text files"),
      import(),
      import(true),
      repair(),
      repair(true),
  };
  for (const Operation& op : operations) {
    const int calls = sweep(op);
    std::cout << "fault sweep: " << op.name << ": " << calls << " file-service calls, each failed "
              << std::size(faults) << " ways\n";
    RecordProperty(op.name, calls);
  }
}

}  // namespace
}  // namespace qv::test
