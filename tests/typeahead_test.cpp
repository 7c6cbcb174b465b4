// The typeahead check: a page is presented only when no key is waiting after it, and the page
// after the last key always is.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "browser/command_loop.h"
#include "platform/key_feed.h"
#include "tests/support/case_names.h"
#include "tests/support/model_platform.h"

namespace qv::test {
namespace {

// A display whose keys arrive in bursts: each wait takes in the next burst, all its keys at
// once, as a held key or a slow link delivers them. Every presentation of a changed screen is
// recorded by its first row.
class BurstFeed : public KeyFeed {
 public:
  explicit BurstFeed(TextScreen& screen) : screen_(screen) {}

  bool receive() override { return false; }
  void awaitInput() override {
    if (bursts.empty()) throw ScriptExhausted();
    for (const Key& key : bursts.front())
      keys_.push_back(key);
    bursts.pop_front();
  }
  void present() override {
    if (screen_.version() == shownVersion_) return;
    shownVersion_ = screen_.version();
    presented.push_back(screen_.rowText(1));
  }
  std::optional<Key> takeKey() override {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool keyWaiting() const override { return !keys_.empty(); }
  bool hasMouseReports() const override { return false; }
  void settleMouse() override {}

  std::deque<std::vector<Key>> bursts;
  std::vector<std::string> presented;

 private:
  TextScreen& screen_;
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
  std::deque<Key> keys_;
};

struct TypeaheadCase {
  const char* what;
  std::vector<int> burstSizes;     // Page Up keys in each burst
  std::vector<int> presentedTops;  // the first line on each page presented
};

void PrintTo(const TypeaheadCase& c, std::ostream* out) {
  *out << c.what;
}

class TypeaheadTest : public ProgramTest, public ::testing::WithParamInterface<TypeaheadCase> {
 protected:
  BurstFeed feed{screen};
  FeedKeys feedKeys{feed};
  Program typed{Platform{screen, feedKeys, mouse, diskFiles, interpreter, video}};
};

TEST_P(TypeaheadTest, PresentsOnlyThePagesThatNoKeyFollows) {
  const TypeaheadCase c = GetParam();
  constexpr int lineCount = 600;
  openDocument(numberedLines(lineCount));
  typed.document = program.document;
  typed.view.legendText = commandBar;
  typed.document.topOffset = lineCount - TextScreen::textRows;
  for (const int size : c.burstSizes)
    feed.bursts.emplace_back(static_cast<std::size_t>(size), keys::pageUp);
  try {
    runProgram(typed, Step::drawPage);
    FAIL() << "the program ended";
  } catch (const ScriptExhausted&) {
  }
  std::vector<std::string> expected;
  for (const int top : c.presentedTops)
    expected.push_back("line " + std::to_string(top));
  std::vector<std::string> presented;
  for (const std::string& row : feed.presented)
    presented.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  EXPECT_EQ(presented, expected) << c.what;
  // The last page presented is the page the model holds.
  EXPECT_EQ(feed.presented.back(), screen.rowText(1));
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, TypeaheadTest,
    ::testing::Values(
        TypeaheadCase{"ten keys at once: the first page and the last", {10}, {577, 347}},
        TypeaheadCase{"one key at a time: every page", {1, 1, 1}, {577, 554, 531, 508}},
        TypeaheadCase{"two bursts", {3, 1, 4}, {577, 508, 485, 393}},
        TypeaheadCase{"more keys than pages: the top once", {30}, {577, 1}}),
    namedBy([](const TypeaheadCase& c) { return c.what; }));

}  // namespace
}  // namespace qv::test
