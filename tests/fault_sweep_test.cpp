// Every operation that writes files, run once for each file-service call it makes with that
// call failing: the files are whole (old or new, never half), no temporary file is left, the
// trap told the user, and the program goes on working once the fault is gone.
#include <gtest/gtest.h>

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

// The run reached the command loop.
struct AtCommandLoop {};

// Answers what the program asks, from what the screen shows: the device messages with the
// space bar (try again) or Esc (give up), "Press space bar to continue." with the space bar,
// the encoded-text-file question as the operation wants, the guard question with Y. Notes
// every message of the error trap it sees.
class Responder : public KeySource {
 public:
  Responder(const TextScreen& screen, bool giveUp, char etfAnswer)
      : screen_(screen), giveUp_(giveUp), etfAnswer_(etfAnswer) {}
  std::optional<Key> poll() override {
    if (++polls_ > 200)
      throw std::runtime_error("the program keeps asking: " + screen_.rowText(25));
    const std::string message = screen_.rowText(25);
    const auto holds = [&](const char* text) { return message.find(text) != std::string::npos; };
    if (holds("and press space bar.")) {
      trapMessages.push_back(message);
      return giveUp_ ? keys::escape : keys::space;
    }
    if (holds("Press space bar to continue.")) {
      trapMessages.push_back(message);
      return keys::space;
    }
    if (holds("Save encoded text file also")) return charKey(etfAnswer_);
    if (holds("Save modified file")) return charKey('y');
    if (screen_.cursorVisible() && screen_.cursorShape() == CursorShape::block)
      throw AtCommandLoop{};
    throw std::runtime_error("unexpected wait for a key: " + message);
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

// One operation of the sweep: the files before it, how to start it, and how to check the
// document it leaves against the files on disk.
struct Operation {
  const char* name;
  Files before;
  std::function<void(Program&)> prepare;
  Step first;
  char etfAnswer;
  // The groups of files that change together: after a fault each group is all old or all new.
  std::vector<std::vector<std::string>> groups;
  std::string backupName;  // may hold the old text of the first file of the first group
};

const std::vector<std::string> bookLines = {"See the index.", "More text", "Index"};

// Where the sweep's files live: in memory when the machine has a memory file system, as its
// many saves would otherwise wait for the disk's syncs.
std::filesystem::path sweepPlace() {
  std::error_code error;
  return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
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
  // Runs until the command loop (true) or the end of the program (false).
  bool runUntilCommandLoop(Program& p, Step first) {
    try {
      runProgram(p, first);
      return false;
    } catch (const AtCommandLoop&) {
      return true;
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
    Operation op{name,
                 {},
                 [this](Program& p) { prepareBook(p); },
                 Step::diskCommand,
                 etfAnswer,
                 {{"BOOK.QVF"}, {"BOOK.ETF"}},
                 ""};
    op.before = {{"BOOK.TXT", crlfLines(bookLines)},
                 {"BOOK.QVF", crlfLines({"BOOK.TXT", "3", "0"})}};
    return op;
  }
  Operation import() {
    Operation op{"import of an encoded text file",
                 {},
                 [this](Program& p) {
                   prepareBook(p);
                   p.document.documentChanged = 0;
                   p.chosenFileName = "BOOK.ETF";
                 },
                 Step::decodeEtf,
                 'n',
                 {{"BOOK.TXT", "BOOK.QVF"}},
                 "BOOK.bfx"};
    op.before = {{"BOOK.TXT", crlfLines(bookLines)},
                 {"BOOK.QVF", crlfLines({"BOOK.TXT", "3", "0"})},
                 {"BOOK.ETF",
                  crlfLines({"New \x01\x84\x83words\x7f here", "and more", "\x02\x84\x83Words"})}};
    return op;
  }

  // The whole sweep of one operation; returns the number of calls it makes.
  int sweep(const Operation& op) {
    // A run without faults gives the call count and the files as they are afterwards.
    writeAll(op.before);
    FaultyFiles counting(diskFiles);
    Responder cleanKeys(screen, false, op.etfAnswer);
    {
      Program p{Platform{screen, cleanKeys, mouse, counting, interpreter, video}};
      op.prepare(p);
      counting.failOnCall(0, 0);
      runUntilCommandLoop(p, op.first);
    }
    const int calls = counting.allCalls();
    const Files after = readAll();

    for (int call = 1; call <= calls; ++call) {
      for (const Fault& fault : faults) {
        SCOPED_TRACE(std::string(op.name) + ", call " + std::to_string(call) + " of " +
                     std::to_string(calls) + ", " + fault.what);
        writeAll(op.before);
        FaultyFiles faulty(diskFiles);
        Responder responder(screen, fault.giveUp, op.etfAnswer);
        Program p{Platform{screen, responder, mouse, faulty, interpreter, video}};
        op.prepare(p);
        const int bells = screen.bells();
        faulty.failOnCall(call, fault.number);
        const bool atPage = runUntilCommandLoop(p, op.first);
        const FaultyFiles::Call failed = faulty.log.at(static_cast<std::size_t>(call - 1));
        faulty.clearFaults();

        const Files now = readAll();
        bool allNew = true;
        checkFiles(op, now, after, allNew);
        // The trap told the user, unless the call lies outside it by design: the removal of
        // the import's backup once both new files are in place.
        const bool outsideTheTrap =
            failed.operation == FaultyFiles::Operation::remove && failed.name == op.backupName;
        if (!outsideTheTrap) {
          EXPECT_GT(screen.bells(), bells);
          EXPECT_TRUE(!responder.trapMessages.empty() || screenShows("Program aborting."));
        }
        // A read of the new text that fails for good once the import has written it leaves
        // the imported document without its lines: the page is empty until it is loaded again.
        const bool mayBeUnread = op.first == Step::decodeEtf && allNew && atPage &&
                                 failed.name == "BOOK.TXT" &&
                                 failed.operation != FaultyFiles::Operation::write;
        expectUsable(op, p, atPage, allNew, after, mayBeUnread);
      }
    }
    return calls;
  }

  // Every file is as it was or as the operation writes it, and each group all old or all new;
  // nothing else is in the directory but the documented backup, which then holds the old text.
  // `allNew`: the first group is new.
  void checkFiles(const Operation& op, const Files& now, const Files& after, bool& allNew) {
    const auto same = [&](const Files& files, const std::string& name) {
      const auto is = now.find(name);
      const auto was = files.find(name);
      return was == files.end() ? is == now.end() : is != now.end() && is->second == was->second;
    };
    std::vector<std::string> known;
    for (const auto& group : op.groups) {
      bool old = true;
      bool fresh = true;
      for (const std::string& name : group) {
        known.push_back(name);
        EXPECT_TRUE(same(op.before, name) || same(after, name))
            << name << " is neither its old nor its new self";
        old = old && same(op.before, name);
        fresh = fresh && same(after, name);
      }
      EXPECT_TRUE(old || fresh) << group.front() << " and the files written with it disagree";
      if (&group == &op.groups.front()) allNew = fresh;
    }
    for (const auto& [name, bytes] : now) {
      if (std::find(known.begin(), known.end(), name) != known.end()) continue;
      if (op.before.count(name)) {
        EXPECT_EQ(bytes, op.before.at(name)) << name << " was changed";
      } else if (name == op.backupName) {
        EXPECT_EQ(bytes, op.before.at(op.groups.front().front())) << "the backup";
      } else {
        ADD_FAILURE() << "left behind: " << name;
      }
    }
  }

  // The page shows the document that the files hold, and the operation works once the fault
  // is gone.
  void expectUsable(const Operation& op, Program& p, bool atPage, bool allNew, const Files& after,
                    bool mayBeUnread) {
    if (!atPage) {  // the program ended: it starts again on the files as they are
      p.document.controlFileName = "BOOK";
      p.trapInstalled = true;
      ASSERT_TRUE(runUntilCommandLoop(p, Step::openDocumentByName));
    }
    ASSERT_TRUE(runUntilCommandLoop(p, Step::drawPage));
    const bool imported = op.first == Step::decodeEtf && allNew;
    const std::string shown = trimmedRow(1);
    if (!(mayBeUnread && shown.empty())) {
      EXPECT_EQ(shown, imported ? "New words here" : bookLines[0]) << "the page";
    }
    if (op.first == Step::diskCommand && atPage) {
      EXPECT_EQ(p.document.documentChanged, allNew ? 0 : -1);
    }
    p.chosenFileName = "BOOK.ETF";
    EXPECT_TRUE(runUntilCommandLoop(p, op.first));
    for (const auto& group : op.groups) {
      for (const std::string& name : group) {
        if (after.count(name)) {
          EXPECT_EQ(readFile(name), after.at(name)) << "second try: " << name;
        }
      }
    }
  }

  TempDir place{sweepPlace()};  // the current directory while the test runs
};

TEST_F(FaultSweepTest, EveryCallOfEveryWritingOperationFailsOnceAndNothingIsLost) {
  const Operation operations[] = {
      controlFileSave('n', "save of the control file"),
      controlFileSave('y', "save of the control and encoded text files"),
      import(),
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
