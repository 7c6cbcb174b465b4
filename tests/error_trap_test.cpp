/*
 * Checks what a device error does to the program: which message stands on which row, whether the
 * operation is repeated, and at which Step the program goes on. The handler either returns, which
 * asks for a repeat, or throws ResumeAt or EndProgram, which trapped() turns into a Step to
 * compare. Some tests call the handler directly; others reach it through a Program's files, with a
 * missing file or a disk that throws DeviceError. Keys are queued beforehand, since the messages
 * wait for them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/device_error.h"
#include "shell/message_line.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class ErrorTrapTest : public ProgramTest {
 protected:
  // Runs one trapped file operation the way a step would, as the trampoline does.
  template <typename Operation>
  Step trapped(Operation operation) {
    try {
      operation();
      // No test here expects this Step, so a handler that returned where it should throw shows up
      // as a mismatch.
      return Step::waitForCommand;
    } catch (const ResumeAt& resume) {
      return resume.step;
    } catch (const EndProgram&) {
      return Step::endProgram;
    }
  }
};

TEST_F(ErrorTrapTest, AnUnexpectedErrorIsReportedAndThePageComesBack) {
  openDocument({"text"});
  // The x does not answer the message; the space after it does.
  keys.add("x ");
  const Step next = trapped([&] { handleDeviceError(program, 52); });
  EXPECT_EQ(next, Step::drawPageAtColumnOne);
  // The blanks fit centring in 79 columns, rounded down: (79 - 29) / 2 = 25 here and (79 - 28) / 2
  // = 25 on row 25.
  EXPECT_EQ(trimmedRow(12), std::string(25, ' ') + "Error # 52. Inform Tavelmoor.");
  EXPECT_EQ(trimmedRow(25), std::string(25, ' ') + "Press space bar to continue.");
  EXPECT_EQ(screen.bells(), 1);
}

TEST_F(ErrorTrapTest, EscapeAtTheErrorEndsTheProgram) {
  keys.add("<Esc>");
  // 157 is none of the numbers that have a message of their own in the tests below, whereas 57
  // alone would ask for a repeat.
  EXPECT_EQ(trapped([&] { handleDeviceError(program, 57 + 100); }), Step::endProgram);
}

TEST_F(ErrorTrapTest, NotFoundIsToldByTheFileContext) {
  struct Case {
    int context;
    Step next;
    int row;
    std::string text;
  };
  const Case cases[] = {
      {1, Step::endProgram, 10, "No files found. Program aborting."},
      {3, Step::askTextFileName, 3, "File NEW.TXT not found."},
      {4, Step::askControlFileName, 3, "File BOOK.QVF not found."},
      {5, Step::endProgram, 3, "The file NEW.TXT specified by BOOK.QVF"},
      {0, Step::endProgram, 1, "Undefined file not found. Program aborting."},
      {31, Step::endProgram, 1, "Undefined file not found. Program aborting."},
  };
  for (const Case& c : cases) {
    screen.clearTextArea();
    screen.locate(3, 1);
    program.document.textFileName = "NEW.TXT";
    program.document.controlFileName = "BOOK.QVF";
    program.fileContext = c.context;
    // The name opened here is in none of the expected messages: those take their names from the
    // document's fields, and fileContext decides which.
    Step next = trapped([&] { program.files.openInput("nothing-here.txt"); });
    EXPECT_EQ(next, c.next) << "context " << c.context;
    EXPECT_NE(row(c.row).find(c.text), std::string::npos) << "context " << c.context;
  }
  EXPECT_EQ(trimmedRow(4).find("is missing. Program aborting."), std::string::npos);
}

TEST_F(ErrorTrapTest, AMissingTextFileWithALongNameIsToldWhole) {
  // The name has 9 + 52 + 4 = 65 characters. In one piece, "The file", the name and "specified by
  // BOOK.QVF" would take 96 columns, more than a row holds, so the message is spread over three
  // rows.
  const std::string name = "CHAPTERS/" + std::string(52, 'C') + ".TXT";
  program.document.textFileName = name;
  program.document.controlFileName = "BOOK.QVF";
  program.fileContext = 5;
  screen.locate(3, 1);
  EXPECT_EQ(trapped([&] { program.files.openInput(name); }), Step::endProgram);
  auto centredRow = [&](int r) {
    const std::string text = trimmedRow(r);
    // A blank row makes find_first_not_of give npos; the min turns that into the text's size, so
    // substr gives an empty string instead of throwing.
    return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
  };
  EXPECT_EQ(centredRow(3), "The file " + name);
  EXPECT_EQ(centredRow(4), "specified by BOOK.QVF");
  EXPECT_EQ(centredRow(5), "is missing. Program aborting.");
}

// A disk that is full for the first writes, then has room again.
class FullThenFreeFiles : public DiskFiles {
 public:
  void writeLine(Handle h, std::string_view text) override {
    // Throws before anything reaches the disk. With the default of 1 the first write fails and the
    // next goes to DiskFiles.
    if (failuresLeft > 0) {
      --failuresLeft;
      throw DeviceError(61, "disk full");
    }
    DiskFiles::writeLine(h, text);
  }
  int failuresLeft = 1;
};

TEST_F(ErrorTrapTest, ADeviceMessageRepeatsTheOperationAndAClosedFileThenFails) {
  FullThenFreeFiles disk;
  Program p{Platform{screen, keys, mouse, disk, interpreter, video}};
  // This Program is made here instead of by the fixture, so its trap is switched on before the
  // first file call.
  p.trapInstalled = true;
  keys.add("x  ");  // only the space bar goes on, at both messages
  const Handle h = p.files.openOutput("OUT.QVF");
  const Step next = trapped([&] { p.files.writeLine(h, "text"); });
  // The trap closed every file, so the repeated write met a closed handle: error 52.
  EXPECT_EQ(next, Step::drawPageAtColumnOne);
  EXPECT_NE(row(12).find("Error # 52. Inform Tavelmoor."), std::string::npos);
  // The file was opened but its writing never finished, and nothing is left under its name.
  EXPECT_FALSE(std::filesystem::exists("OUT.QVF"));
  EXPECT_EQ(screen.bells(), 2);
}

TEST_F(ErrorTrapTest, ADeviceMessageRepeatsAnOpenUntilItWorks) {
  struct RefusedOnce : DiskFiles {
    Handle openOutput(const std::string& name) override {
      // The first call finds 1 and throws; the second finds 0 and goes through, as would later
      // ones, the count being negative by then.
      if (refusals-- > 0) throw DeviceError(70, "write protected");
      // Called before the real open, while the message is still on the screen. It must be set by
      // then, as calling an empty std::function throws.
      onRetry();
      return DiskFiles::openOutput(name);
    }
    int refusals = 1;
    std::function<void()> onRetry;
  } disk;
  std::string messageAtRetry;
  disk.onRetry = [&] { messageAtRetry = trimmedRow(25); };
  Program p{Platform{screen, keys, mouse, disk, interpreter, video}};
  p.trapInstalled = true;
  keys.add(" ");
  // The caller sees one ordinary return: the handle comes from the repeated open.
  const Handle h = p.files.openOutput("OUT.QVF");
  EXPECT_EQ(messageAtRetry,
            std::string(12, ' ') + "Disk write protected. Change disk and press space bar.");
  EXPECT_EQ(trimmedRow(25), "");  // the open worked: the message is gone
  p.files.writeLine(h, "ok");
  p.files.close(h);
  EXPECT_EQ(readFile("OUT.QVF"), "ok\r\n");
}

TEST_F(ErrorTrapTest, DeviceMessagesForEachNumber) {
  struct Case {
    int number;
    const char* text;
  };
  // The handler is called without trapped(), so one that threw instead of returning would fail the
  // test.
  for (const Case c :
       {Case{24, "Device not ready. Fix and"}, Case{25, "Device not ready. Fix and"},
        Case{27, "Device not ready. Fix and"}, Case{57, "Device not ready. Fix and"},
        Case{72, "Bad disk. Replace"}, Case{61, "Disk full. Replace"},
        Case{67, "Disk full. Replace"}, Case{70, "Disk write protected. Change disk"},
        Case{71, "Disk not ready. Fix"}}) {
    // One space for each number, as each message waits for its own answer.
    keys.add(" ");
    handleDeviceError(program, c.number);  // returns: the operation is to be repeated
    EXPECT_NE(row(25).find(std::string(c.text) + " and press space bar."), std::string::npos)
        << c.number;
  }
}

TEST_F(ErrorTrapTest, MissingHardwareShowsItsMessageAndThePage) {
  for (const int number : {5, 68}) {
    // Wiped on each turn, so the message left by 5 cannot satisfy the check for 68.
    screen.clearTextArea();
    keys.add(" ");
    EXPECT_EQ(trapped([&] { handleDeviceError(program, number); }), Step::drawPageAtColumnOne)
        << number;
    EXPECT_EQ(trimmedRow(10),
              std::string(16, ' ') + "You do not have necessary hardware to do this.")
        << number;
  }
}

}  // namespace
}  // namespace qv::test
