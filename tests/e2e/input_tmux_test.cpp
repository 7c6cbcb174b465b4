// The real program in tmux, as a new user tries it: long search texts, clicks outside the
// 80 x 25 screen of a larger terminal, pasted text, and a picture on an 8-colour terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/program.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

const std::string longText = "the text of line fifty, longer than the room the prompt leaves";

// A document of 100 lines in a fresh directory: line 1 links to the picture MAP.PCX, line 3
// ("forty") to line 40; line 50 and line 70 hold `longText`; line 60 holds "findme".
class Document {
 public:
  Document() {
    path_ = fs::temp_directory_path() /
            ("quorvane-input-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    fs::remove_all(path_);
    fs::create_directories(path_);
    std::ofstream text(path_ / "DOC.TXT", std::ios::binary);
    for (int n = 1; n <= 100; ++n) {
      if (n == 1)
        text << "MAP.PCX is a picture";
      else if (n == 3)
        text << "forty is a link";
      else if (n == 50 || n == 70)
        text << longText;
      else if (n == 60)
        text << "findme";
      else
        text << "line " << n;
      text << "\r\n";
    }
    std::ofstream control(path_ / "DOC.QVF", std::ios::binary);
    control << "DOC.TXT\r\n100\r\n2\r\n1\r\n1\r\n7\r\n0\r\n3\r\n1\r\n5\r\n39\r\n";
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "examples" / "MAP.PCX", path_ / "MAP.PCX");
  }
  ~Document() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  /// A shell command that runs the program on the document and keeps the pane afterwards.
  std::string run(const std::string& prefix = "") const {
    return "cd " + path_.string() + " && " + prefix + builtProgram("quorvane") +
           " DOC; echo EXITED $?; exec sleep 600";
  }

 private:
  static inline int count = 0;
  fs::path path_;
};

void startUp(TmuxSession& tmux) {
  ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
}

TEST(InputInTmux, ALongSearchTextAndALongDefault) {
  Document doc;
  TmuxSession tmux(doc.run());
  startUp(tmux);
  tmux.sendKeys({"s"});
  ASSERT_TRUE(tmux.waitForText("Word or phrase to search for?", patience)) << tmux.capture();
  tmux.sendKeys({"-l", longText});
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitUntilRow(1, longText, patience)) << tmux.capture();
  EXPECT_EQ(tmux.row(2), "line 51");

  // The whole text is the default, shown cut short; Enter finds the next line with it.
  tmux.sendKeys({"s"});
  const std::string prompt = "Word or phrase to search for (default=THE TEXT OF LINE...)?";
  ASSERT_TRUE(tmux.waitUntilRow(25, prompt, patience)) << tmux.capture();
  EXPECT_EQ(tmux.row(25), prompt);
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitUntilRow(2, "line 71", patience)) << tmux.capture();

  // A new text of any length can still be typed after that default.
  tmux.sendKeys({"Home", "s"});
  ASSERT_TRUE(tmux.waitUntilRow(25, prompt, patience)) << tmux.capture();
  tmux.sendKeys({"-l", "text of line fifty, longer"});
  // The field scrolls: the end of what was typed is in view, in column 80 the cursor.
  ASSERT_TRUE(tmux.waitUntilRow(25, "...)?  line fifty, longer", patience)) << tmux.capture();
  EXPECT_EQ(tmux.display("#{cursor_x} #{cursor_y}"), "79 24");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitUntilRow(2, "line 51", patience)) << tmux.capture();
  tmux.sendKeys({"q"});
  EXPECT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
}

// X10 reports, as tmux sends them for its own TERM: a press, a release (code 3).
std::string mouseReport(int code, int column, int row) {
  return std::string("\033[M") + static_cast<char>(32 + code) + static_cast<char>(32 + column) +
         static_cast<char>(32 + row);
}

std::string click(int button, int column, int row) {
  return mouseReport(button, column, row) + mouseReport(3, column, row);
}

TEST(InputInTmux, ClicksOutsideTheScreenOfALargerTerminalDoNothing) {
  Document doc;
  TmuxSession tmux(doc.run(), 100, 30);
  startUp(tmux);
  tmux.sendKeys({"NPage"});
  ASSERT_TRUE(tmux.waitUntilRow(1, "line 24", patience)) << tmux.capture();
  tmux.sendKeys({"Right", "Right"});
  ASSERT_TRUE(tmux.waitForFormat("#{cursor_x} #{cursor_y}", "2 0", patience));
  tmux.sendBytes(click(0, 2, 29));   // below PgUp
  tmux.sendBytes(click(0, 90, 29));  // below and right of PgDn
  tmux.sendBytes(click(0, 95, 5));   // right of row 5
  tmux.sendBytes(click(2, 85, 12));  // right button right of the text: no Back either
  // Down is read after the clicks: once it has moved the cursor, they have been read too.
  tmux.sendKeys({"Down"});
  ASSERT_TRUE(tmux.waitForFormat("#{cursor_x} #{cursor_y}", "2 1", patience));
  EXPECT_EQ(tmux.row(1), "line 24");
  // A click inside still acts.
  tmux.sendBytes(click(0, 76, 25));
  EXPECT_TRUE(tmux.waitUntilRow(1, "line 47", patience)) << tmux.capture();
  tmux.sendKeys({"q"});
  EXPECT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
}

TEST(InputInTmux, PastedTextRunsNoCommandAndIsTypedIntoAPrompt) {
  Document doc;
  TmuxSession tmux(doc.run());
  startUp(tmux);
  // The cursor on the link "forty": a pasted line feed is no Ctrl+J, a pasted q no Quit.
  tmux.sendKeys({"Down", "Down"});
  ASSERT_TRUE(tmux.waitForFormat("#{cursor_x} #{cursor_y}", "0 2", patience));
  tmux.paste("jump\nq\nQuit\n");
  // Right is read after the paste: once it has moved the cursor, the paste has been read.
  tmux.sendKeys({"Right"});
  ASSERT_TRUE(tmux.waitForFormat("#{cursor_x} #{cursor_y}", "1 2", patience));
  EXPECT_EQ(tmux.row(1), "MAP.PCX is a picture");
  EXPECT_EQ(tmux.row(25), commandBar);
  EXPECT_EQ(tmux.capture().find("EXITED"), std::string::npos);
  // Typed, the same keys are commands.
  tmux.sendKeys({"C-j"});
  ASSERT_TRUE(tmux.waitUntilRow(1, "line 40", patience)) << tmux.capture();

  // Into a prompt the text goes without its line ends.
  tmux.sendKeys({"s"});
  ASSERT_TRUE(tmux.waitForText("Word or phrase to search for?", patience)) << tmux.capture();
  tmux.paste("find\nme");
  ASSERT_TRUE(tmux.waitUntilRow(25, "search for? findme", patience)) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitUntilRow(1, "findme", patience)) << tmux.capture();
  tmux.sendKeys({"q"});
  EXPECT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
}

// A terminal or multiplexer that loses a release must not leave the program waiting for the
// button to come up: the next key ends the wait.
TEST(InputInTmux, APressWhoseReleaseNeverComesEndsAtTheNextKey) {
  Document doc;
  TmuxSession tmux(doc.run());
  startUp(tmux);
  // On a picture (the cursor is on MAP.PCX): the press ends it, the key ends the wait.
  tmux.sendKeys({"j"});
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.capture().find("\xe2\x96") != std::string::npos; },
                             patience))
      << tmux.capture();
  tmux.sendBytes(mouseReport(0, 40, 12));
  tmux.sendKeys({"x"});
  ASSERT_TRUE(tmux.waitUntilRow(1, "MAP.PCX is a picture", patience)) << tmux.capture();
  EXPECT_EQ(tmux.row(1), "MAP.PCX is a picture");  // nothing of the picture is left after it
  // On the page: the press on PgDn is a click once the key has come, then End acts.
  tmux.sendBytes(mouseReport(0, 76, 25));
  tmux.sendKeys({"End"});
  ASSERT_TRUE(tmux.waitUntilRow(1, "line 77", patience)) << tmux.capture();
  tmux.sendKeys({"q"});
  EXPECT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(InputInTmux, APictureOnAnEightColourTerminalUsesEightColours) {
  Document doc;
  const fs::path sent = doc.path() / "sent.bin";
  // script records every byte the program sends to its terminal, TERM=xterm (8 colours).
  TmuxSession tmux("cd " + doc.path().string() + " && TERM=xterm script -q -f -e -c '" +
                   builtProgram("quorvane") + " DOC' " + sent.string() +
                   "; echo EXITED $?; exec sleep 600");
  startUp(tmux);
  tmux.sendKeys({"j"});  // the cursor is on MAP.PCX
  // Unicode block elements (U+2580 to U+259F) draw the picture.
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.capture().find("\xe2\x96") != std::string::npos; },
                             patience))
      << tmux.capture();
  tmux.sendKeys({"x"});
  ASSERT_TRUE(tmux.waitUntilRow(1, "MAP.PCX is a picture", patience)) << tmux.capture();
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  const std::string bytes = readAll(sent);
  ASSERT_NE(bytes.find("\xe2\x96"), std::string::npos) << "no picture was sent";
  EXPECT_EQ(bytes.find("38;5;"), std::string::npos) << "a 256-colour foreground";
  EXPECT_EQ(bytes.find("48;5;"), std::string::npos) << "a 256-colour background";
  EXPECT_EQ(bytes.find("8;2;"), std::string::npos) << "a direct colour";
}

}  // namespace
}  // namespace qv::e2e
