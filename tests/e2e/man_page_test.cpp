// The manual page renders without warnings and names every option that --help names.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/e2e/tool_run.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

// An installed man is required, otherwise the test is skipped. The check then runs both ways: the
// options that the program prints for --help must equal a fixed set, and each name in that set
// must occur in the rendered page.
TEST(ManPage, RendersWithoutWarningsAndListsTheOptionsOfHelp) {
  if (std::system("command -v man >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "man is not installed (make deps installs man-db)";
  ScratchDirectory scratch;
  const fs::path page = fs::path(QV_SOURCE_DIR) / "quorvane.1";
  // MANWIDTH fixes the line width whatever the terminal is, and -l renders this very file instead
  // of looking up an installed page.
  const std::string command = "MANWIDTH=80 man --warnings -l '" + page.string() + "' >'" +
                              (scratch.path() / "out").string() + "' 2>'" +
                              (scratch.path() / "err").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readWhole(scratch.path() / "err"), "");
  const std::string rendered = readWhole(scratch.path() / "out");
  // A phrase of several words is found only if rendering keeps it on one line with single spaces
  // between its words.
  for (const char* part : {"--check NAME", "--export-html NAME DIR", "EXIT STATUS", "COMSPEC",
                           "TERM", ".QVF", ".ETF", ".BAK", ".PCX", "79 characters", "EXAMPLES"})
    EXPECT_NE(rendered.find(part), std::string::npos) << part;

  const ToolRun help = runQuorvane(scratch.path(), {"--help"});
  // Only a name that follows a newline and exactly two spaces counts, so an option mentioned
  // inside a description is not collected.
  const std::regex option(R"(\n  (--[a-z-]+))");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
       it != std::sregex_iterator(); ++it)
    options.insert((*it)[1].str());
  // The comparison is exact, so adding or removing an option in the program means changing this
  // set too.
  EXPECT_EQ(options,
            (std::set<std::string>{"--check", "--export-html", "--lang", "--help", "--version"}));
  for (const std::string& name : options)
    EXPECT_NE(rendered.find(name), std::string::npos) << name;
}

// What `command` writes to standard output and standard error, and whether it succeeded.
struct Rendered {
  // True only for exit status 0; a shell that could not be started also leaves it false.
  bool ran = false;
  std::string out;
  std::string err;
};

// The redirections are appended to the text of `command`, so it should be one simple command: in a
// pipeline they would apply to the last part only.
Rendered render(const std::string& command) {
  ScratchDirectory scratch;
  const std::string full = command + " >'" + (scratch.path() / "out").string() + "' 2>'" +
                           (scratch.path() / "err").string() + "'";
  Rendered r;
  r.ran = std::system(full.c_str()) == 0;
  r.out = readWhole(scratch.path() / "out");
  r.err = readWhole(scratch.path() / "err");
  return r;
}

TEST(ManPage, BothPagesLintCleanFitEightyColumnsAndNameEachOther) {
  if (std::system("command -v mandoc >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "mandoc is not installed (make deps-test installs it)";
  const fs::path source(QV_SOURCE_DIR);
  for (const fs::path& page : {source / "quorvane.1", source / "tools" / "quorvane-pcx-to-ppm.1"}) {
    SCOPED_TRACE(page.string());
    const Rendered lint = render("mandoc -Tlint -W warning '" + page.string() + "'");
    EXPECT_TRUE(lint.ran) << lint.out << lint.err;
    EXPECT_EQ(lint.out + lint.err, "");
    const Rendered text = render("MANWIDTH=80 man -l '" + page.string() + "'");
    std::size_t lineNumber = 0;
    for (std::size_t from = 0; from < text.out.size(); ++lineNumber) {
      // The last line may lack a newline. std::min then turns npos into the text's size, so that
      // `from` passes the end and the loop stops; npos + 1 would wrap to 0 and start over.
      const std::size_t end = std::min(text.out.find('\n', from), text.out.size());
      std::size_t columns = 0;  // characters, not bytes: the page has UTF-8 quotes and dashes
      // UTF-8 continuation bytes have the top bits 10 and are left out. A dash stored as E2 80 94
      // therefore adds one column, for E2 alone.
      for (std::size_t i = from; i < end; ++i)
        columns += (static_cast<unsigned char>(text.out[i]) & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << "line " << lineNumber << ": " << text.out.substr(from, end - from);
      from = end + 1;
    }
    EXPECT_NE(text.out.find("SEE ALSO"), std::string::npos);
  }
  const std::string quorvane =
      render("MANWIDTH=80 man -l '" + (source / "quorvane.1").string() + "'").out;
  // The newlines on both sides match the heading alone on its line, not the word in running text.
  // The ASSERT must precede substr, which throws when its start is npos.
  const std::size_t environment = quorvane.find("\nENVIRONMENT\n");
  ASSERT_NE(environment, std::string::npos);
  // Only the text between the two headings is searched, so a variable named elsewhere on the page
  // does not count.
  const std::string variables =
      quorvane.substr(environment, quorvane.find("\nEXIT STATUS\n") - environment);
  for (const char* name : {"TERM", "COMSPEC", "ESCDELAY", "LANG", "LC_ALL", "PATH"})
    EXPECT_NE(variables.find(name), std::string::npos) << name;
  EXPECT_NE(quorvane.find("quorvane-pcx-to-ppm(1)"), std::string::npos);
  EXPECT_NE(quorvane.find("Press space bar to continue."), std::string::npos);
}

}  // namespace
}  // namespace qv::e2e
