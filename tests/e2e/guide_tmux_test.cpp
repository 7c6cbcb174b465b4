// The real program on the bundled guide in tmux: the first page, paging, links and Back, a search,
// the mouse, a picture, Quit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/program.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A copy of the guide in a fresh directory, its file names in lower or upper case.
class GuideCopy {
 public:
  explicit GuideCopy(bool lowerCase) {
    path_ = fs::temp_directory_path() /
            ("quorvane-guide-" + std::to_string(::getpid()) + (lowerCase ? "-lower" : "-upper"));
    fs::remove_all(path_);
    fs::create_directories(path_);
    for (const auto& entry : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "examples")) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      fs::copy_file(entry.path(), path_ / (lowerCase ? lower(name) : name));
    }
  }
  ~GuideCopy() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// X10 mouse reports, as curses reads them under tmux: press, then release.
std::string click(int button, int column, int row) {
  auto report = [&](int code) {
    return std::string("\033[M") + static_cast<char>(32 + code) + static_cast<char>(32 + column) +
           static_cast<char>(32 + row);
  };
  return report(button) + report(3);
}

class GuideInTmux : public ::testing::TestWithParam<bool> {
 protected:
  GuideInTmux()
      : copy(GetParam()),
        tmux("cd " + copy.path().string() + " && " + builtProgram("quorvane") +
             " guide; echo EXITED $?; exec sleep 600") {}

  // Answers the two colour questions: monochrome, and content with the colours.
  void startUp() {
    ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience)) << tmux.capture();
    tmux.sendKeys({"n"});
    ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience)) << tmux.capture();
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  }
  bool rowOneShows(const std::string& text) { return tmux.waitUntilRow(1, text, patience); }
  // Puts the cursor on the first character of `word`, the first row that shows it, from row 1,
  // column 1.
  void moveCursorTo(const std::string& word) {
    for (int row = 1; row <= 24; ++row) {
      const std::size_t column = tmux.row(row).find(word);
      if (column == std::string::npos) continue;
      std::vector<std::string> moves(static_cast<std::size_t>(row - 1), "Down");
      moves.insert(moves.end(), column, "Right");
      tmux.sendKeys(moves);
      return;
    }
    FAIL() << word << " is not on the screen\n" << tmux.capture();
  }

  GuideCopy copy;
  TmuxSession tmux;
};

TEST_P(GuideInTmux, FirstPageLinksPagingSearchMousePictureAndQuit) {
  startUp();
  // The first page, with its link words black on grey.
  EXPECT_NE(tmux.row(1).find("CONTENTS OF THE QUORVANE GENERATOR GUIDE"), std::string::npos);
  EXPECT_NE(tmux.capture(true).find("\033[30m\033[47mWelcome"), std::string::npos)
      << tmux.capture(true);
  EXPECT_EQ(tmux.display("#{cursor_x} #{cursor_y}"), "0 0");

  // Paging: Page Down brings the old row 24 to the top; Home goes back.
  const std::string row24 = tmux.row(24);
  tmux.sendKeys({"NPage"});
  ASSERT_TRUE(tmux.waitUntilRow(1, row24, patience)) << tmux.capture();
  tmux.sendKeys({"Home"});
  ASSERT_TRUE(rowOneShows("CONTENTS")) << tmux.capture();

  // A link and back again.
  moveCursorTo("Welcome");
  tmux.sendKeys({"j"});
  ASSERT_TRUE(rowOneShows("WELCOME")) << tmux.capture();
  tmux.sendKeys({"b"});
  ASSERT_TRUE(rowOneShows("CONTENTS")) << tmux.capture();

  // A search brings the line found to the top, the cursor on the match.
  tmux.sendKeys({"s"});
  ASSERT_TRUE(tmux.waitForText("Word or phrase to search for?", patience)) << tmux.capture();
  tmux.sendKeys({"quitting", "Enter"});
  ASSERT_TRUE(rowOneShows("Quitting ....")) << tmux.capture();
  EXPECT_EQ(tmux.display("#{cursor_x} #{cursor_y}"), "4 0");

  // The mouse: a left click on the link word follows it, a click on PgDn pages.
  tmux.sendBytes(click(0, 6, 1));
  ASSERT_TRUE(rowOneShows("QUITTING")) << tmux.capture();
  tmux.sendKeys({"Home"});
  ASSERT_TRUE(rowOneShows("CONTENTS")) << tmux.capture();
  const std::string before = tmux.row(24);
  tmux.sendBytes(click(0, 76, 25));
  ASSERT_TRUE(tmux.waitUntilRow(1, before, patience)) << tmux.capture();

  // The picture link shows the picture in block symbols; a key brings the page back.
  tmux.sendKeys({"Home"});
  ASSERT_TRUE(rowOneShows("CONTENTS")) << tmux.capture();
  tmux.sendKeys({"s"});
  ASSERT_TRUE(tmux.waitForText("(default=QUITTING)?", patience)) << tmux.capture();
  tmux.sendKeys({"map.pcx", "Enter"});
  ASSERT_TRUE(rowOneShows("a map in MAP.PCX")) << tmux.capture();
  tmux.sendKeys({"j"});
  ASSERT_TRUE(tmux.waitUntil(
      [&] {
        return tmux.capture().find("\u2580") != std::string::npos ||
               tmux.capture().find("\u2582") != std::string::npos ||
               tmux.capture().find("\u2584") != std::string::npos;
      },
      patience))
      << tmux.capture();
  EXPECT_EQ(tmux.capture().find("a map in MAP.PCX"), std::string::npos);
  tmux.sendKeys({"x"});
  ASSERT_TRUE(rowOneShows("a map in MAP.PCX")) << tmux.capture();
  EXPECT_NE(tmux.row(25).find("PgUp Home"), std::string::npos);

  // Quit hands the terminal back as it was.
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.display("#{cursor_flag}"), "1");
  EXPECT_EQ(tmux.display("#{mouse_any_flag}"), "0");
}

// What the guide teaches beyond the PC: the repair, the authors' tools and the new keys, each
// a section its contents lead to; F1 shows the keys over the guide and gives it back.
TEST_P(GuideInTmux, TheContentsLeadToTheRepairAndTheAuthorsTools) {
  startUp();
  for (const auto& [entry, heading] : {std::pair{"Repairing a text file", "REPAIRING A TEXT FILE"},
                                       std::pair{"Tools for authors", "TOOLS FOR AUTHORS"}}) {
    moveCursorTo(entry);
    tmux.sendKeys({"j"});
    ASSERT_TRUE(rowOneShows(heading)) << tmux.capture();
    tmux.sendKeys({"b"});
    ASSERT_TRUE(rowOneShows("CONTENTS")) << tmux.capture();
  }
  tmux.sendKeys({"/"});
  ASSERT_TRUE(tmux.waitForText("Word or phrase to search for?", patience)) << tmux.capture();
  tmux.sendKeys({"export-html", "Enter"});
  ASSERT_TRUE(rowOneShows("Tools for authors ....")) << tmux.capture();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(rowOneShows("quorvane --export-html GUIDE SITE")) << tmux.capture();
  const std::string page = tmux.capture();
  tmux.sendKeys({"F1"});
  ASSERT_TRUE(tmux.waitForText("Quorvane Generator: keys and mouse", patience)) << tmux.capture();
  tmux.sendKeys({"x"});
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.capture() == page; }, patience)) << tmux.capture();
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
}

TEST(GuideAuthoring, AMarkedLinkIsSavedAndFollowedAfterAStartAgain) {
  GuideCopy copy(false);
  fs::remove(copy.path() / "GUIDE.ETF");  // the save writes it anew
  const std::string run = "cd " + copy.path().string() + " && " + builtProgram("quorvane") +
                          " GUIDE; echo EXITED $?; exec sleep 600";
  auto startUp = [](TmuxSession& tmux) {
    ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience));
    tmux.sendKeys({"n"});
    ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience));
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  };
  std::string destination;
  {
    TmuxSession tmux(run);
    startUp(tmux);
    const std::size_t column = tmux.row(1).find("CONTENTS");
    ASSERT_NE(column, std::string::npos);
    tmux.sendKeys(std::vector<std::string>(column, "Right"));
    tmux.sendKeys({"m"});
    ASSERT_TRUE(tmux.waitForText("Use cursor key to mark, then press ENTER.", patience));
    tmux.sendKeys(std::vector<std::string>(7, "Right"));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("Move cursor to destination line and press <M>.", patience));
    destination = tmux.row(24);
    tmux.sendKeys({"NPage"});
    ASSERT_TRUE(tmux.waitUntilRow(1, destination, patience)) << tmux.capture();
    tmux.sendKeys({"m"});
    ASSERT_TRUE(tmux.waitUntilRow(1, "CONTENTS", patience)) << tmux.capture();
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
    tmux.sendKeys({"d"});
    ASSERT_TRUE(
        tmux.waitForText("Control file saved. Save encoded text file also (Y/N)?", patience))
        << tmux.capture();
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  }
  EXPECT_TRUE(fs::exists(copy.path() / "GUIDE.ETF"));
  {
    TmuxSession tmux(run);
    startUp(tmux);
    const std::size_t column = tmux.row(1).find("CONTENTS");
    tmux.sendKeys(std::vector<std::string>(column + 3, "Right"));
    tmux.sendKeys({"j"});
    ASSERT_TRUE(tmux.waitUntilRow(1, destination, patience)) << tmux.capture();
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  }
}

// After rows scrolled in one at a time (blank rows and rows that begin with blanks among them)
// and pages, each screen is what a page drawn anew shows, colours included: tmux, unlike a
// terminal with bce, gives a row that a scroll brings in its own default colours, not those of
// the moment, so its blanks must be sent. With the colours of a colour monitor the text is
// bright white on black, curses' own pair 0.
TEST_P(GuideInTmux, ScrolledRowsAreThoseOfAPageDrawnAnew) {
  ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience)) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  // The screen once it has stayed the same for a moment.
  const auto settled = [&] {
    std::string screen = tmux.capture(true);
    for (std::string before; before != screen;) {
      before = screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      screen = tmux.capture(true);
    }
    return screen;
  };
  const std::vector<std::string> up(8, "Up");
  const std::vector<std::string> down(30, "Down");
  struct Burst {
    const char* what;
    std::vector<std::string> keys;
  };
  const Burst bursts[] = {
      {"two pages down", {"NPage", "NPage"}},
      {"up past the head", up},
      {"down past the foot", down},
      {"End, then a page up", {"End", "PPage"}},
  };
  for (const Burst& burst : bursts) {
    SCOPED_TRACE(burst.what);
    for (const std::string& key : burst.keys) {
      tmux.sendKeys({key});
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string shown = settled();
    tmux.resize(81, 25);
    settled();
    tmux.resize(80, 25);
    EXPECT_EQ(settled(), shown);
  }
}

INSTANTIATE_TEST_SUITE_P(NameCase, GuideInTmux, ::testing::Values(true, false),
                         [](const auto& param) {
                           return std::string(param.param ? "LowerCaseNames" : "UpperCaseNames");
                         });

}  // namespace
}  // namespace qv::e2e
