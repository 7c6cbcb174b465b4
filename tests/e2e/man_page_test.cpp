// The manual page renders without warnings and names every option that --help names.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/e2e/tool_run.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

TEST(ManPage, RendersWithoutWarningsAndListsTheOptionsOfHelp) {
  if (std::system("command -v man >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "man is not installed (make deps installs man-db)";
  ScratchDirectory scratch;
  const fs::path page = fs::path(QV_SOURCE_DIR) / "quorvane.1";
  const std::string command = "MANWIDTH=80 man --warnings -l '" + page.string() + "' >'" +
                              (scratch.path() / "out").string() + "' 2>'" +
                              (scratch.path() / "err").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readWhole(scratch.path() / "err"), "");
  const std::string rendered = readWhole(scratch.path() / "out");
  for (const char* part : {"--check NAME", "--export-html NAME DIR", "EXIT STATUS", "COMSPEC",
                           "TERM", ".QVF", ".ETF", ".BAK", ".PCX", "79 characters", "EXAMPLES"})
    EXPECT_NE(rendered.find(part), std::string::npos) << part;

  const ToolRun help = runQuorvane(scratch.path(), {"--help"});
  const std::regex option(R"(\n  (--[a-z-]+))");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
       it != std::sregex_iterator(); ++it)
    options.insert((*it)[1].str());
  EXPECT_EQ(options, (std::set<std::string>{"--check", "--export-html", "--help", "--version"}));
  for (const std::string& name : options)
    EXPECT_NE(rendered.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace qv::e2e
