// The exported guide in a real browser: headless Chromium loads every page, and every href
// of its DOM names an element or a file of the site. A screenshot of the first page stays in
// the build directory for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "tests/e2e/tool_run.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

struct Browser {
  std::string command;  ///< the start of every command line, flags included
};

// Headless Chromium with a profile of its own; nothing when it cannot run here.
std::optional<Browser> findChromium(const fs::path& profile, std::string* why) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) {
    *why = "chromium is not installed (make deps installs Debian's chromium package)";
    return std::nullopt;
  }
  Browser b;
  b.command =
      "timeout 40 chromium --headless --disable-gpu --no-first-run "
      "--user-data-dir=" +
      profile.string();
  if (::geteuid() == 0) b.command += " --no-sandbox";  // its sandbox refuses to run as root
  ScratchDirectory out;
  const std::string probe = b.command + " --dump-dom about:blank >" +
                            (out.path() / "dom").string() + " 2>" + (out.path() / "err").string();
  if (std::system(probe.c_str()) != 0 ||
      readWhole(out.path() / "dom").find("<html") == std::string::npos) {
    *why = "chromium cannot run here: " + readWhole(out.path() / "err").substr(0, 400);
    return std::nullopt;
  }
  return b;
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it)
    found.insert((*it)[1].str());
  return found;
}

TEST(ExportHtmlInChromium, EveryHrefOfTheGuideResolves) {
  ScratchDirectory scratch;
  std::string why;
  const std::optional<Browser> chromium = findChromium(scratch.path() / "profile", &why);
  if (!chromium) GTEST_SKIP() << why;

  const fs::path site = scratch.path() / "site";
  const ToolRun run =
      runQuorvane(fs::path(QV_SOURCE_DIR) / "examples", {"--export-html", "GUIDE", site.string()});
  ASSERT_EQ(run.status, 0) << run.err;

  std::map<std::string, std::set<std::string>> idsOf;
  std::map<std::string, std::set<std::string>> hrefsOf;
  std::map<std::string, std::string> titleOf;
  for (const auto& entry : fs::directory_iterator(site)) {
    if (entry.path().extension() != ".html") continue;
    const std::string page = entry.path().filename().string();
    const fs::path dom = scratch.path() / (page + ".dom");
    const std::string command = chromium->command + " --dump-dom 'file://" + entry.path().string() +
                                "' >" + dom.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << page;
    const std::string text = readWhole(dom);
    ASSERT_NE(text.find("</pre>"), std::string::npos) << page << " did not load:\n" << text;
    idsOf[page] = matches(text, std::regex(R"re(\sid="([^"]*)")re"));
    hrefsOf[page] = matches(text, std::regex(R"re(\shref="([^"]*)")re"));
    for (const std::string& src : matches(text, std::regex(R"re(\ssrc="([^"]*)")re")))
      hrefsOf[page].insert(src);  // pictures shown inline resolve as links do
    titleOf[page] = *matches(text, std::regex(R"re(<title>([^<]*)</title>)re")).begin();
  }
  ASSERT_EQ(idsOf.size(), 3u);  // GUIDE.html, KEYS.html and index.html
  EXPECT_EQ(titleOf["GUIDE.html"], "CONTENTS OF THE QUORVANE GENERATOR GUIDE");
  EXPECT_EQ(titleOf["KEYS.html"], "QUORVANE GENERATOR: THE KEYS");
  EXPECT_TRUE(hrefsOf["GUIDE.html"].contains("MAP.png"));
  EXPECT_GT(idsOf["GUIDE.html"].size(), 200u);  // a line element for every line

  std::size_t checked = 0;
  for (const auto& [page, hrefs] : hrefsOf) {
    for (const std::string& href : hrefs) {
      ++checked;
      const std::size_t hash = href.find('#');
      const std::string file = href.substr(0, hash);
      const std::string target = file.empty() ? page : file;
      EXPECT_EQ(target.find('/'), std::string::npos) << page << ": " << href;
      EXPECT_TRUE(fs::is_regular_file(site / target)) << page << ": " << href;
      if (hash != std::string::npos) {
        EXPECT_TRUE(idsOf[target].contains(href.substr(hash + 1))) << page << ": " << href;
      }
    }
  }
  EXPECT_GT(checked, 20u);

  const fs::path screenshot = fs::path(QV_BINARY_DIR) / "guide-export.png";
  fs::remove(screenshot);
  const std::string shot = chromium->command +
                           " --hide-scrollbars --window-size=1000,800 "
                           "--screenshot=" +
                           screenshot.string() + " 'file://" + (site / "GUIDE.html").string() +
                           "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(shot.c_str()), 0);
  EXPECT_GT(fs::file_size(screenshot), 1000u);
}

TEST(ExportHtmlInChromium, APictureIsShownInlineAsItsScreenShowsIt) {
  ScratchDirectory scratch;
  std::string why;
  const std::optional<Browser> chromium = findChromium(scratch.path() / "profile", &why);
  if (!chromium) GTEST_SKIP() << why;
  const fs::path site = scratch.path() / "site";
  ASSERT_EQ(
      runQuorvane(fs::path(QV_SOURCE_DIR) / "examples", {"--export-html", "GUIDE", site.string()})
          .status,
      0);
  // The page with a script of the test's own that writes the shown size of its first
  // picture into the DOM once the picture is loaded.
  std::string page = readWhole(site / "GUIDE.html");
  page.insert(page.rfind("</body>"),
              "<script>window.addEventListener('load', () => { const i = "
              "document.querySelector('img.picture'); document.body.dataset.shown = "
              "i.naturalWidth + 'x' + i.naturalHeight + ' ' + i.getBoundingClientRect().width + "
              "'x' + i.getBoundingClientRect().height; });</script>\n");
  std::ofstream(site / "measured.html") << page;
  const fs::path dom = scratch.path() / "dom";
  const std::string command = chromium->command + " --window-size=1000,800 --dump-dom 'file://" +
                              (site / "measured.html").string() + "' >" + dom.string() +
                              " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The PNG is the mode's 640 x 350 pixels; the screen shows them as 640 x 480.
  EXPECT_NE(readWhole(dom).find("data-shown=\"640x350 640x480\""), std::string::npos)
      << readWhole(dom).substr(0, 2000);
}

}  // namespace
}  // namespace qv::e2e
