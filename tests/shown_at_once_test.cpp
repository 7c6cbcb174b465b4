// What the system shows before work that takes a while, and the bell, reach the user at once:
// the screen is handed to the presenter then, not only when the program next waits for a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

class ShownAtOnceTest : public ProgramTest {
 protected:
  ShownAtOnceTest() {
    screen.setShowHandler([this] {
      std::string text;
      for (int r = 1; r <= TextScreen::rows; ++r)
        text += trimmedRow(r) + "\n";
      shown.push_back(Shown{text, screen.bells()});
    });
  }
  ~ShownAtOnceTest() override { screen.setShowHandler(nullptr); }

  struct Shown {
    std::string text;
    int bells;
  };
  // The first screen handed over that holds the text; none when there is none.
  const Shown* firstShowing(const std::string& text) const {
    for (const Shown& s : shown)
      if (s.text.find(text) != std::string::npos) return &s;
    return nullptr;
  }
  std::vector<Shown> shown;
};

TEST_F(ShownAtOnceTest, TextsBeforeLongWorkAreHandedOverBeforeTheWork) {
  struct Case {
    const char* name;
    std::string bytes;  ///< of t.txt, opened as a new text file
    std::string keys;
    std::vector<const char*> texts;
  };
  const std::string fine = crlfLines({"alpha", "beta", "gamma"});
  const Case cases[] = {
      {"examination and load",
       fine,
       "",
       {"Examining file. Please wait.", "Loading data. Please wait."}},
      {"repair", "a\tb\r\n", "y<Enter><Enter><Enter>", {"Modifying file."}},
      {"search", fine, "sgamma<Enter>", {"Searching."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    writeFile("t.txt", c.bytes);
    program.chosenFileName = "t.txt";
    keys.add(c.keys);
    runToCommandLoop(Step::examineTextFile);
    for (const char* text : c.texts)
      EXPECT_NE(firstShowing(text), nullptr) << text;
  }
}

TEST_F(ShownAtOnceTest, TheImportOfAnEncodedFileShowsItsLoadingText) {
  writeFile("BOOK.QVF", crlfLines({"BOOK.TXT", "2", "0"}));
  writeFile("BOOK.TXT", crlfLines({"old text", "of the book"}));
  writeFile("BOOK.ETF", crlfLines({"one", "two"}));
  program.chosenFileName = "BOOK.ETF";
  runToCommandLoop(Step::decodeEtf);
  EXPECT_NE(firstShowing("Loading data. Please wait."), nullptr);
}

TEST_F(ShownAtOnceTest, TheBellOfAnAbortIsHandedOverBeforeItsMessage) {
  writeFile("LOST.QVF", crlfLines({"GONE.TXT", "2", "0"}));
  program.commandLineTail = "LOST";
  keys.add("ny");
  ASSERT_TRUE(runFrom(Step::startProgram));
  ASSERT_FALSE(shown.empty());
  const Shown* bell = nullptr;
  for (const Shown& s : shown)
    if (s.bells == 1 && !bell) bell = &s;
  ASSERT_NE(bell, nullptr) << "the bell was never handed over";
  EXPECT_EQ(bell->text.find("Program aborting."), std::string::npos)
      << "the bell comes before the message";
}

}  // namespace
}  // namespace qv::test
