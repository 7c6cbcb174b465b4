// The exported pages are valid HTML as html-validate judges it, with its recommended and its
// accessibility rules: the bundled guide, and a document with what a page can hold (pictures
// inline, broken and program links, HTML's own characters, control bytes, a long title).
#include <gtest/gtest.h>

#include "tests/e2e/tool_run.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

// html-validate as the Makefile's test set-up installs it (npm, under build/npm).
std::optional<fs::path> findHtmlValidate() {
  for (const fs::path& root : {fs::path(QV_BINARY_DIR), fs::path(QV_SOURCE_DIR) / "build"}) {
    const fs::path program = root / "npm" / "node_modules" / ".bin" / "html-validate";
    if (fs::exists(program)) return program;
  }
  return std::nullopt;
}

TEST(HtmlValidate, TheExportedPagesHaveNoProblem) {
  const std::optional<fs::path> validator = findHtmlValidate();
  if (!validator) GTEST_SKIP() << "html-validate is not installed (make html-validate installs it)";
  ScratchDirectory scratch;
  const fs::path examples = fs::path(QV_SOURCE_DIR) / "examples";
  ASSERT_EQ(
      runQuorvane(examples, {"--export-html", "GUIDE", (scratch.path() / "guide").string()}).status,
      0);

  // Line 1: "MAP.PCX" 1-7 (a picture), "RUN.BAT" 9-15 (a program), "GONE.PCX" 17-24 (broken),
  // "<&>" 26-28 -> line 2; line 2 holds control bytes and code page 437 glyphs.
  const std::string first = "MAP.PCX RUN.BAT GONE.PCX <&> \x1b[2J\x07";
  scratch.write("doc/A.QVF", crlfLines({"A.TXT", "2", "4", "1", "1", "7", "0", "1", "9", "15", "0",
                                        "1", "17", "24", "0", "1", "26", "28", "1"}));
  scratch.write("doc/A.TXT", crlfLines({first + std::string(40, 'x'), "\xC9\xCD\xBB \x01 \"q\""}));
  scratch.write("doc/MAP.PCX", readWhole(examples / "MAP.PCX"));
  scratch.write("doc/RUN.BAT", "echo\n");
  fs::permissions(scratch.path() / "doc" / "RUN.BAT", fs::perms(0755));
  const ToolRun doc =
      runQuorvane(scratch.path() / "doc", {"--lang", "de-CH", "--export-html", "A", "../site"});
  ASSERT_EQ(doc.status, 0) << doc.err;

  scratch.write(".htmlvalidate.json",
                R"({"extends": ["html-validate:recommended", "html-validate:a11y"]})");
  const std::string command = "cd '" + scratch.path().string() + "' && '" + validator->string() +
                              "' guide/*.html site/*.html >out 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << readWhole(scratch.path() / "out");
}

}  // namespace
}  // namespace qv::e2e
