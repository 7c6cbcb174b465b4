// The one rule by which a name finds its file: the exact name first, else the single match
// without regard to case, else the name is refused as ambiguous (never a guess).
#include "platform/name_resolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/device_error.h"
#include "platform/disk_files.h"
#include "platform/shell_interpreter.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Stands for a refusal in the tables of expected results, so that it can be compared like a found
// name and kept apart from "", which means no match.
constexpr const char* several = "<several>";

// What `operation` gives, or `several` when it refuses the name as ambiguous.
std::string outcome(const std::function<std::string()>& operation) {
  try {
    return operation();
  } catch (const DeviceError& error) {
    // Only the refusal for ambiguity becomes a result. Another device error goes on to the test
    // and fails it, instead of passing for a refusal.
    if (error.number != ErrorNumber::ambiguousName) throw;
    return several;
  }
}

// The cases need a file system that tells case apart; elsewhere Guide.bat and guide.BAT would be
// one file and there would be nothing to choose between.
TEST(NameResolverTest, TheExactNameElseTheOneMatchInAnyCaseElseNoGuess) {
  struct Case {
    const char* what;
    std::vector<std::string> files;                          // ordinary files
    std::vector<std::string> directories;                    //
    std::vector<std::pair<std::string, std::string>> links;  // name, what it leads to
    std::string name;
    EntryKind kind;
    std::string found;  // "" none, `several` refused
  };
  // The kind asked for is applied before the matches are counted. A directory guide.bat beside a
  // file Guide.Bat leaves one match for an ordinary file, but two, and so a refusal, for any
  // entry. A link is judged by its target when an ordinary file is wanted, while a link that leads
  // nowhere still counts as an entry. In the last case byte 82 hex is the code page 437 form of
  // the letter that the name on disk holds as the two UTF-8 bytes C3 A9.
  const Case cases[] = {
      {"exact",
       {"Guide.bat", "guide.BAT"},
       {},
       {},
       "guide.BAT",
       EntryKind::ordinaryFile,
       "guide.BAT"},
      {"exact among several",
       {"Guide.bat", "guide.BAT", "gUIDE.bat"},
       {},
       {},
       "gUIDE.bat",
       EntryKind::any,
       "gUIDE.bat"},
      {"one match in another case",
       {"guide.bat", "other.txt"},
       {},
       {},
       "GUIDE.BAT",
       EntryKind::ordinaryFile,
       "guide.bat"},
      {"several in other cases",
       {"Guide.bat", "guide.BAT", "gUIDE.bat"},
       {},
       {},
       "GUIDE.BAT",
       EntryKind::ordinaryFile,
       several},
      {"none", {"other.txt"}, {}, {}, "GUIDE.BAT", EntryKind::any, ""},
      {"a directory is no ordinary file",
       {},
       {"guide.bat"},
       {},
       "GUIDE.BAT",
       EntryKind::ordinaryFile,
       ""},
      {"a directory is a part of a path", {}, {"Docs"}, {}, "DOCS", EntryKind::any, "Docs"},
      {"a directory beside a file of the name",
       {"Guide.Bat"},
       {"guide.bat"},
       {},
       "GUIDE.BAT",
       EntryKind::ordinaryFile,
       "Guide.Bat"},
      {"a directory and a file of the name, as path parts",
       {"Guide.Bat"},
       {"guide.bat"},
       {},
       "GUIDE.BAT",
       EntryKind::any,
       several},
      {"a link counts as the file it leads to",
       {"real.txt"},
       {},
       {{"Guide.bat", "real.txt"}},
       "GUIDE.BAT",
       EntryKind::ordinaryFile,
       "Guide.bat"},
      {"a link to a directory is no ordinary file",
       {},
       {"dir"},
       {{"Guide.bat", "dir"}},
       "GUIDE.BAT",
       EntryKind::ordinaryFile,
       ""},
      {"a link that leads nowhere is no ordinary file",
       {},
       {},
       {{"Guide.bat", "missing"}},
       "GUIDE.BAT",
       EntryKind::ordinaryFile,
       ""},
      {"a link that leads nowhere is still an entry",
       {},
       {},
       {{"Guide.bat", "missing"}},
       "GUIDE.BAT",
       EntryKind::any,
       "Guide.bat"},
      {"a link beside the file it leads to",
       {"guide.bat"},
       {},
       {{"Guide.BAT", "guide.bat"}},
       "GUIDE.BAT",
       EntryKind::ordinaryFile,
       several},
      {"the name typed in code page 437",
       {"r\xC3\xA9sum\xC3\xA9.txt"},
       {},
       {},
       "R\x82SUM\x82.TXT",
       EntryKind::ordinaryFile,
       "r\xC3\xA9sum\xC3\xA9.txt"},
  };
  for (const Case& c : cases) {
    // Each case needs an empty directory, since an entry left from the case before could count as
    // a second match.
    TempDir dir;
    for (const std::string& name : c.files)
      writeFile(name, "x");
    for (const std::string& name : c.directories)
      fs::create_directory(name);
    // The table gives the link's name first, but create_symlink takes the target first.
    for (const auto& [name, target] : c.links)
      fs::create_symlink(target, name);
    // No match is turned into "", so that one comparison covers a found name, none and a refusal.
    EXPECT_EQ(outcome([&] { return findEntry(".", c.name, c.kind).value_or(""); }), c.found)
        << c.what;
  }
}

// The file services, the command interpreter and the listings use that rule: with three
// files of one name in different cases none of them is opened, run or taken for another.
TEST(NameResolverTest, FileServicesAndInterpreterRefuseAnAmbiguousName) {
  TempDir dir;
  for (const char* name : {"Guide.bat", "guide.BAT", "gUIDE.bat"})
    writeFile(name, "x");
  DiskFiles files;
  EXPECT_EQ(outcome([&] { return DiskFiles::resolve("GUIDE.BAT"); }), several);
  // The ambiguous name is a directory part here, so the refusal must come from resolving the
  // path's parts and not only its last one.
  EXPECT_EQ(outcome([&] { return DiskFiles::resolve("guide.bat\\x"); }), several);
  // The handle is made a string only to suit outcome; a call that went through would give digits
  // and fail the comparison.
  EXPECT_EQ(outcome([&] { return std::to_string(files.openInput("GUIDE.BAT")); }), several);
  // Even a question about existence is refused, as neither yes nor no would be right for one
  // certain file.
  EXPECT_EQ(outcome([&] { return std::to_string(files.exists("Guide.BAT")); }), several);
  EXPECT_EQ(outcome([&] { return ShellInterpreter::resolveCommandLine("GUIDE.BAT -x"); }), several);
  EXPECT_EQ(DiskFiles::resolve("guide.BAT"), "guide.BAT");
  // Only the command word is resolved. The exact match gets "./" in front and the arguments follow
  // unchanged.
  EXPECT_EQ(ShellInterpreter::resolveCommandLine("gUIDE.bat -x"), "./gUIDE.bat -x");
  // A pattern may match several files, so the listing shows all three instead of refusing. They
  // come in byte order, where capitals precede small letters: "G" before "g", then "gU" before
  // "gu".
  EXPECT_EQ(files.list("GUIDE.*"),
            (std::vector<std::string>{"Guide.bat", "gUIDE.bat", "guide.BAT"}));
  try {
    files.openInput("GUIDE.BAT");
  } catch (const DeviceError& error) {
    // The error carries the name as it was asked for, not one of the three on disk. That the call
    // throws at all is checked further up through outcome.
    EXPECT_EQ(error.name, "GUIDE.BAT");
  }
}

}  // namespace
}  // namespace qv::test
