// Only ordinary files are opened: a FIFO, a directory or a socket under the name of a file the
// program opens is a file that is not there, reported at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>

#include "pictures/picture_display.h"
#include "platform/device_error.h"
#include "platform/shell_interpreter.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

enum class Kind { fifo, directory, socket };

std::string nameOf(Kind kind) {
  switch (kind) {
    case Kind::fifo:
      return "Fifo";
    case Kind::directory:
      return "Directory";
    case Kind::socket:
      return "Socket";
  }
  return "";
}

// Makes a file of the kind under the name; a socket stays bound while the object lives.
class SpecialFile {
 public:
  SpecialFile(Kind kind, const std::string& name) : name_(name) {
    switch (kind) {
      case Kind::fifo:
        EXPECT_EQ(::mkfifo(name.c_str(), 0644), 0) << std::strerror(errno);
        break;
      case Kind::directory:
        EXPECT_TRUE(std::filesystem::create_directory(name));
        break;
      case Kind::socket: {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        break;
      }
    }
  }
  ~SpecialFile() {
    if (socket_ >= 0) ::close(socket_);
  }
  SpecialFile(const SpecialFile&) = delete;
  SpecialFile& operator=(const SpecialFile&) = delete;

  // Runs the body; when it has not ended within a second (it waits for a writer of a FIFO),
  // the test fails and a writer is let in so that the body can end.
  void withinASecond(const std::function<void()>& body) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(1)) == std::future_status::ready) {
      done.get();
      return;
    }
    ADD_FAILURE() << name_ << " kept the program waiting";
    // Each open of the FIFO waits for a writer; let one in for every open until the body ends.
    for (int tries = 0; tries < 200; ++tries) {
      const int writer = ::open(name_.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      if (done.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) return;
    }
    std::fprintf(stderr, "%s still keeps the program waiting\n", name_.c_str());
    std::_Exit(1);
  }

 private:
  std::string name_;
  int socket_ = -1;
};

class OrdinaryFilesTest : public ProgramTest, public ::testing::WithParamInterface<Kind> {
 protected:
  // The non-blank rows 1-24, without leading blanks.
  std::vector<std::string> shownRows() const {
    std::vector<std::string> shown;
    for (int r = 1; r <= 24; ++r) {
      const std::string text = trimmedRow(r);
      if (text.find_first_not_of(' ') != std::string::npos)
        shown.push_back(text.substr(text.find_first_not_of(' ')));
    }
    return shown;
  }
};

TEST_P(OrdinaryFilesTest, ControlFile) {
  SpecialFile special(GetParam(), "BOOK.QVF");
  program.document.controlFileName = "BOOK";
  Step next = Step::endProgram;
  special.withinASecond([&] {
    try {
      next = run(program, Step::readControlFile);
    } catch (const ResumeAt& resume) {
      next = resume.step;
    }
  });
  EXPECT_EQ(next, Step::askControlFileName);
  EXPECT_EQ(shownRows(), std::vector<std::string>{"File BOOK.QVF not found."});
}

TEST_P(OrdinaryFilesTest, TextFileOfAControlFile) {
  SpecialFile special(GetParam(), "BOOK.TXT");
  writeFile("BOOK.QVF", crlfLines({"BOOK.TXT", "5", "0"}));
  program.document.controlFileName = "BOOK";
  special.withinASecond([&] { runFrom(Step::readControlFile); });
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"The file BOOK.TXT specified by BOOK.QVF",
                                                   "is missing. Program aborting."}));
}

TEST_P(OrdinaryFilesTest, NewTextFile) {
  SpecialFile special(GetParam(), "NEW.TXT");
  program.chosenFileName = "NEW.TXT";
  special.withinASecond([&] { runFrom(Step::examineTextFile); });
  const std::vector<std::string> shown = shownRows();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "File NEW.TXT not found."), shown.end());
}

TEST_P(OrdinaryFilesTest, EncodedTextFile) {
  SpecialFile special(GetParam(), "BOOK.ETF");
  writeFile("BOOK.QVF", crlfLines({"BOOK.TXT", "1", "0"}));
  writeFile("BOOK.TXT", crlfLines({"the text"}));
  program.chosenFileName = "BOOK.ETF";
  special.withinASecond([&] { runFrom(Step::decodeEtf); });
  const std::vector<std::string> shown = shownRows();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Undefined file not found. Program aborting."),
            shown.end());
  EXPECT_EQ(readFile("BOOK.TXT"), crlfLines({"the text"}));
}

TEST_P(OrdinaryFilesTest, Picture) {
  SpecialFile special(GetParam(), "MAP.PCX");
  special.withinASecond([&] { showPicture(program, "MAP.PCX"); });
  EXPECT_EQ(shownRows(),
            (std::vector<std::string>{"File MAP.PCX not found.", "Press any key to continue."}));
}

TEST_P(OrdinaryFilesTest, ProgramLinkIsAProgramThatIsNotThere) {
  SpecialFile special(GetParam(), "GAME.EXE");
  ShellInterpreter shell(nullptr, nullptr);
  ProgramRun outcome = ProgramRun::finished;
  special.withinASecond([&] { outcome = shell.run("GAME.EXE"); });
  EXPECT_EQ(outcome, ProgramRun::notFound);  // as for a program that does not exist
}

INSTANTIATE_TEST_SUITE_P(Kinds, OrdinaryFilesTest,
                         ::testing::Values(Kind::fifo, Kind::directory, Kind::socket),
                         [](const auto& param) { return nameOf(param.param); });

}  // namespace
}  // namespace qv::test
