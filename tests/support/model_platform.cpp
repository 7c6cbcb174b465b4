/*
 * Plays scripted keys and mouse actions to a program, and gives tests a directory, files and a
 * document to run it on. A script becomes a queue of events; each poll takes one, and a click or
 * wheel event first changes the mouse that the program reads next. When the script runs dry,
 * ScriptExhausted ends the run and runFrom turns it into false. TempDir makes its directory the
 * current one, so the relative names that openDocument and the tests write land there.
 */
#include "tests/support/model_platform.h"
#include "document/file_names.h"

#include <unistd.h>

#include "shell/message_line.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace qv::test {

std::int16_t ScriptedMouse::call(int code) {
  calls.push_back(code);
  switch (code) {
    case 0:
      return present ? -1 : 0;
    case 1:
      return static_cast<std::int16_t>(column);
    case 2:
      return static_cast<std::int16_t>(row);
    case 3: {
      if (buttonReads.empty()) {
        // A loop that waits for a button without polling the keys would never meet the end of the
        // key script, so the 100001st empty read in a row ends it here. Any scripted read starts
        // the count again.
        if (++idleReads > 100000) throw ScriptExhausted();
        return 0;
      }
      idleReads = 0;
      const int buttons = buttonReads.front();
      buttonReads.pop_front();
      return static_cast<std::int16_t>(buttons);
    }
    default:
      return 0;
  }
}

// The position changes at once, while the two reads wait in the queue. The final 0 is the release,
// so a loop that waits for the button to come up ends.
void ScriptedMouse::click(int buttons, int c, int r) {
  column = c;
  row = r;
  buttonReads.push_back(buttons);
  buttonReads.push_back(0);
}

std::optional<Key> ScriptedKeys::poll() {
  if (events_.empty()) throw ScriptExhausted();
  Event event = events_.front();
  events_.pop_front();
  // Clicks and wheel turns take effect during the poll, which itself returns no key for them. The
  // caller thus goes on as if nothing was typed and finds them when it next reads the mouse.
  // Notches add up until wheelTurns takes them.
  if (event.clickButtons) mouse_.click(event.clickButtons, event.column, event.row);
  mouse_.wheel += event.wheel;
  return event.key;
}

// Appends to what is still queued. A "<" always opens a name, so the character itself has to be
// written by its number, <60>.
void ScriptedKeys::add(const std::string& script) {
  static const std::map<std::string, Key> named = {
      {"Up", keys::up},           {"Down", keys::down},         {"Left", keys::left},
      {"Right", keys::right},     {"PgUp", keys::pageUp},       {"PgDn", keys::pageDown},
      {"Home", keys::home},       {"End", keys::end},           {"Ins", keys::insert},
      {"Del", keys::del},         {"Esc", keys::escape},        {"Enter", keys::enter},
      {"BS", keys::backspace},    {"C-PgUp", keys::ctrlPageUp}, {"C-PgDn", keys::ctrlPageDown},
      {"C-Home", keys::ctrlHome}, {"C-End", keys::ctrlEnd},
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '<') {
      events_.push_back(Event{charKey(script[i])});
      continue;
    }
    const std::size_t close = script.find('>', i);
    if (close == std::string::npos) throw std::invalid_argument("unclosed < in key script");
    const std::string name = script.substr(i + 1, close - i - 1);
    // Continues after the ">". In "a<Up>b", i is 1 and close is 4, so the name is the 2 characters
    // from 2 on, and the loop's ++i goes on to "b" at 5.
    i = close;
    if (auto it = named.find(name); it != named.end()) {
      events_.push_back(Event{it->second});
    } else if (name.starts_with("paste:")) {
      for (char c : name.substr(6)) {
        Key key = charKey(c);
        key.pasted = true;
        events_.push_back(Event{key});
      }
    } else if (name == "none") {
      events_.push_back(Event{});
    } else if (name.size() == 3 && name.starts_with("A-")) {
      events_.push_back(Event{extendedKey(altScanCode(name[2]))});
    } else if (name.size() == 3 && name.starts_with("C-")) {
      // Ctrl keeps the low five bits of the letter, so both <C-a> and <C-A> give character 1.
      events_.push_back(Event{charKey(static_cast<char>((name[2] & 0x1F)))});
    } else if (name.starts_with("0,")) {
      // Has to come before the branch for digits, where std::stoi would stop at the comma and make
      // character 0 of <0,72>.
      events_.push_back(Event{extendedKey(std::stoi(name.substr(2)))});
    } else if (name.starts_with("wheel:")) {
      Event event;
      event.wheel = std::stoi(name.substr(6));
      events_.push_back(event);
    } else if (name.starts_with("click:")) {
      Event event;
      const std::size_t at = name.find('@');
      const std::string buttons = name.substr(6, at - 6);
      // The buttons are bits, as the mouse driver returns them: L is 1, R is 2, and LR is 3.
      event.clickButtons = (buttons.find('L') != std::string::npos ? 1 : 0) |
                           (buttons.find('R') != std::string::npos ? 2 : 0);
      std::sscanf(name.c_str() + at + 1, "%d,%d", &event.column, &event.row);
      events_.push_back(event);
    } else if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
      events_.push_back(Event{charKey(static_cast<char>(std::stoi(name)))});
    } else {
      throw std::invalid_argument("unknown key <" + name + ">");
    }
  }
}

std::filesystem::path memoryPlace() {
  std::error_code error;
  // With the error code, a missing or unreadable /dev/shm counts as false instead of throwing.
  return std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  previous_ = std::filesystem::current_path();
  std::random_device random;
  for (;;) {
    path_ =
        parent / ("quorvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    // False means that the name is already there, perhaps from another run, so another random
    // number is tried. Real errors throw and end the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
  std::filesystem::current_path(path_);
}

// Leaves the directory before deleting it, so that the process isn't left in one that is gone. The
// owner's permissions come back first, because a test may have taken them away and remove_all
// needs them. Errors are ignored, as a destructor must not throw.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + name.string());
}

std::string readFile(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name.string());
  std::ostringstream text;
  // For an empty file this inserts nothing and sets the fail bit of `text`, but str() still gives
  // the empty string.
  text << in.rdbuf();
  return text.str();
}

std::map<std::string, std::string> treeOf(const std::filesystem::path& top) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
    const std::string name = entry.path().lexically_relative(top).string();
    // Asked before is_directory, which follows links and would report a link to a directory as a
    // directory.
    if (entry.is_symlink())
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      tree[name] = "<dir>";
    else
      tree[name] = readFile(entry.path());
  }
  return tree;
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines)
    text += line + "\r\n";
  return text;
}

// "a\r\nb" gives "a" and "b", and "a\r\n" gives just "a", as nothing is left after the last line
// end. Empty input gives no lines; a lone CR or LF stays inside its line.
std::vector<std::string> cutAtCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(bytes.substr(start, at - start));
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// Random text for the cutting properties: lines of 0 to 300 characters with lone CRs and LFs,
// TABs, NULs and 1Ah among letters, blanks and bytes of 128 and above, most ended by CR LF;
// sometimes no line end after the last.
std::string randomLines(std::mt19937& random, std::size_t size) {
  // An array of single characters, not a string, so that sizeof counts the NUL among the 8 and no
  // terminator is added.
  static const char odd[] = {'\r', '\n', '\t', '\0', '\x1A', '\f', ' ', '\xE9'};
  std::string data;
  while (data.size() < size) {
    // One line in four or so may reach 300 characters; the others stay below 90.
    const auto length = random() % 4 == 0 ? random() % 301 : random() % 90;
    for (std::size_t i = 0; i < length; ++i)
      data +=
          random() % 30 == 0 ? odd[random() % sizeof odd] : static_cast<char>('a' + random() % 26);
    data += "\r\n";
  }
  // Half the time the end is cut: by one byte, which leaves a lone CR, or by two, which takes the
  // whole line end.
  if (random() % 2) data.resize(data.size() - 1 - random() % 2);
  return data;
}

std::vector<std::string> numberedLines(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n)
    lines.push_back("line " + std::to_string(n));
  return lines;
}

// The members are built in the order of their declaration, so `dir` has already changed the
// current directory when `program` is built, and it is removed after all the others are gone.
ProgramTest::ProgramTest() {
  prepare(program);
}

void ProgramTest::prepare(Program& p) {
  p.view.legendText = commandBar;
  p.view.commandBarText = commandBar;
  p.trapInstalled = true;
  p.mousePresent = 0;
}

bool ProgramTest::runFrom(Program& p, Step first) {
  try {
    runProgram(p, first);
    return true;
  } catch (const ScriptExhausted&) {
    return false;
  }
}

void ProgramTest::openDocument(const std::vector<std::string>& lines,
                               const std::vector<Link>& links, const std::string& textName) {
  writeFile(textName, crlfLines(lines));
  Document& d = program.document;
  createEmptyDocument(d);
  d.textFileName = textName;
  d.controlFileName = baseOfName(textName) + ".QVF";
  d.lineCount = static_cast<std::int32_t>(lines.size());
  d.windowFirst = 1;
  // The window holds the first lines up to its capacity; later lines are on disk only.
  d.windowLast = std::min(d.lineCount, Document::windowCapacity);
  for (std::int32_t n = 1; n <= d.windowLast; ++n)
    d.windowLines[static_cast<std::size_t>(n - 1)] = lines[static_cast<std::size_t>(n - 1)];
  // Offsets count from 1 and include the two bytes of each CR LF: for "ab" and "cde" they are 1
  // and 1 + 2 + 2 = 5. Line n is at index n - 1, so the length added is that of the line before,
  // at n - 2.
  d.lineOffsetCount = std::min(d.lineCount, Document::maxLineOffsets);
  d.lineOffsets.assign(static_cast<std::size_t>(d.lineOffsetCount), 1);
  for (std::int32_t n = 2; n <= d.lineOffsetCount; ++n)
    d.lineOffsets[static_cast<std::size_t>(n - 1)] =
        d.lineOffsets[static_cast<std::size_t>(n - 2)] +
        static_cast<std::int32_t>(lines[static_cast<std::size_t>(n - 2)].size()) + 2;
  for (const Link& l : links)
    d.links[static_cast<std::size_t>(d.linkCount++)] = l;
  d.topOffset = 0;
  d.documentChanged = 0;
}

std::string ProgramTest::trimmedRow(int r) const {
  std::string text = row(r);
  // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> ProgramTest::filesHere() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // The directory iterator promises no order, so sorting is what lets tests compare the list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qv::test
