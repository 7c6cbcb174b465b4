// The real program in tmux on text files that Debian installs: a licence text with LF line ends
// and a package README with TABs. Started without a name, the author chooses a new text file,
// accepts the repair with its defaults, pages to the end, marks a link and saves; started again
// with the control file, the reader follows the link. Files whose line ends are not this
// platform's: lines ended by a CR alone are repaired into lines, and UTF-8 with CR LF is
// converted and shown in its own characters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/program.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/e2e/vterm_harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path licence = "/usr/share/common-licenses/GPL-3";
const fs::path readme = "/usr/share/doc/googletest/README.Debian";

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class RepairInTmux : public ::testing::Test {
 protected:
  RepairInTmux() {
    dir = fs::temp_directory_path() / ("quorvane-repair-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~RepairInTmux() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string run(const std::string& arguments) const {
    return "cd " + dir.string() + " && " + builtProgram("quorvane") + arguments +
           "; echo EXITED $?; exec sleep 600";
  }
  static void startUp(TmuxSession& tmux) {
    ASSERT_TRUE(tmux.waitForText("Do you have a color monitor (Y/N)?", patience));
    tmux.sendKeys({"n"});
    ASSERT_TRUE(tmux.waitForText("Is this OK (Y/N)?", patience));
    tmux.sendKeys({"y"});
  }
  // From the menu: a new text file, repaired with the defaults, shown from its first line.
  static void openRepaired(TmuxSession& tmux, const std::string& name) {
    ASSERT_TRUE(tmux.waitForText("File type?", patience)) << tmux.capture();
    tmux.sendKeys({"1"});
    ASSERT_TRUE(tmux.waitForText("File name?", patience)) << tmux.capture();
    tmux.sendKeys({name, "Enter"});
    ASSERT_TRUE(tmux.waitUntilRow(4, std::string(35, ' ') + "ATTENTION", patience))
        << tmux.capture();
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitForText("(default=3)?", patience)) << tmux.capture();
    tmux.sendKeys({"Enter", "Enter", "Enter"});
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
  }

  fs::path dir;
};

TEST_F(RepairInTmux, LicenceAndReadmeBecomeAHypertext) {
  if (!fs::exists(licence) || !fs::exists(readme)) GTEST_SKIP() << "Debian's files are missing";
  fs::copy_file(licence, dir / "gpl-3");
  fs::copy_file(readme, dir / "README.Debian");
  std::string lastPage;
  {
    TmuxSession tmux(run(""));
    startUp(tmux);
    ASSERT_NO_FATAL_FAILURE(openRepaired(tmux, "gpl-3"));
    const std::string firstPage = tmux.row(1);
    EXPECT_EQ(trimmed(firstPage), "GNU GENERAL PUBLIC LICENSE");
    EXPECT_EQ(trimmed(tmux.row(2)), "Version 3, 29 June 2007");

    tmux.sendKeys({"End"});
    ASSERT_TRUE(tmux.waitForText("<https://www.gnu.org/licenses/why-not-lgpl.html>.", patience))
        << tmux.capture();
    lastPage = tmux.row(1);
    tmux.sendKeys({"Home"});
    ASSERT_TRUE(tmux.waitUntilRow(1, firstPage, patience)) << tmux.capture();

    // "GENERAL" on row 1 becomes a link to the first line of the last page.
    const std::size_t column = tmux.row(1).find("GENERAL");
    tmux.sendKeys(std::vector<std::string>(column, "Right"));
    tmux.sendKeys({"m"});
    ASSERT_TRUE(tmux.waitForText("Use cursor key to mark, then press ENTER.", patience));
    tmux.sendKeys(std::vector<std::string>(6, "Right"));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("Move cursor to destination line and press <M>.", patience));
    tmux.sendKeys({"End"});
    ASSERT_TRUE(tmux.waitUntilRow(1, lastPage, patience)) << tmux.capture();
    tmux.sendKeys({"m"});
    ASSERT_TRUE(tmux.waitUntilRow(1, firstPage, patience)) << tmux.capture();
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
    tmux.sendKeys({"d"});
    ASSERT_TRUE(
        tmux.waitForText("Control file saved. Save encoded text file also (Y/N)?", patience))
        << tmux.capture();
    tmux.sendKeys({"n"});
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();

    // The README through <L>oad: its TABs become three blanks.
    tmux.sendKeys({"l"});
    ASSERT_NO_FATAL_FAILURE(openRepaired(tmux, "README.Debian"));
    EXPECT_EQ(tmux.row(1), "   Use of precompiled libgtest Not Recommended");
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  }
  // The repaired files under their own names, their backups and the control file named from
  // them.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"README.BAK", "README.Debian", "gpl-3", "gpl-3.BAK",
                                             "gpl-3.QVF"}));
  EXPECT_EQ(contents(dir / "gpl-3.BAK"), contents(licence));
  EXPECT_EQ(contents(dir / "README.BAK"), contents(readme));
  std::string licenceCrLf;
  for (const char c : contents(licence))
    licenceCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(contents(dir / "gpl-3"), licenceCrLf);

  {
    TmuxSession tmux(run(" GPL-3"));
    startUp(tmux);
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
    const std::size_t column = tmux.row(1).find("GENERAL");
    ASSERT_NE(column, std::string::npos) << tmux.capture();
    tmux.sendKeys(std::vector<std::string>(column + 3, "Right"));
    tmux.sendKeys({"j"});
    ASSERT_TRUE(tmux.waitUntilRow(1, lastPage, patience)) << tmux.capture();
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
  }
}

// Each file is offered the rewriting for its own reason; accepted (with the defaults where
// there are questions), it is shown as its lines in its own characters, and its old bytes are
// kept in the backup.
TEST_F(RepairInTmux, FilesOfOtherLineEndsAreRewrittenAndShownAsTheirLines) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* offer;  // a row of the offer that tells why
    bool questions;     // the TAB width and the margins are asked
    std::vector<std::string> rows;
    std::string rewritten;
    const char* backup;
  };
  const Case cases[] = {
      {"cr-only.txt",
       "alpha\rbeta\r\rgamma\r",
       "The file CR-ONLY.TXT needs to be modified",
       true,
       {"alpha", "beta", "", "gamma"},
       "alpha\r\nbeta\r\n\r\ngamma\r\n",
       "cr-only.BAK"},
      {"menu.txt",
       "Caf\xc3\xa9 au "
       "lait\r\n\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\r\n\xe2\x94\x94\xe2\x94\x80\xe2\x94\x98\r\n",
       "The file MENU.TXT is UTF-8 text,",
       false,
       {"Café au lait", "┌─┐", "└─┘"},
       "Caf\x82 au lait\r\n\xda\xc4\xbf\r\n\xc0\xc4\xd9\r\n",
       "menu.BAK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(dir / c.name, std::ios::binary);
      out << c.bytes;
    }
    TmuxSession tmux(run(""));
    startUp(tmux);
    ASSERT_TRUE(tmux.waitForText("File type?", patience)) << tmux.capture();
    tmux.sendKeys({"1"});
    ASSERT_TRUE(tmux.waitForText("File name?", patience)) << tmux.capture();
    tmux.sendKeys({c.name, "Enter"});
    ASSERT_TRUE(tmux.waitForText(c.offer, patience)) << tmux.capture();
    ASSERT_TRUE(tmux.waitForText("Do you want Quorvane Generator to do this (Y/N)?", patience))
        << tmux.capture();
    tmux.sendKeys({"y"});
    if (c.questions) {
      ASSERT_TRUE(tmux.waitForText("(default=3)?", patience)) << tmux.capture();
      tmux.sendKeys({"Enter", "Enter", "Enter"});
    }
    ASSERT_TRUE(tmux.waitForText(commandBar, patience)) << tmux.capture();
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(tmux.row(static_cast<int>(r) + 1), c.rows[r]) << tmux.capture();
    tmux.sendKeys({"q"});
    ASSERT_TRUE(tmux.waitForText("EXITED 0", patience)) << tmux.capture();
    EXPECT_EQ(contents(dir / c.name), c.rewritten);
    EXPECT_EQ(contents(dir / c.backup), c.bytes);
  }
}

}  // namespace
}  // namespace qv::e2e
