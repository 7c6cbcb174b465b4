/*
 * Takes the user from launch to the point where a document can be opened. startProgram resets the
 * document and the colours, draws the title and lets the user settle the two colour pairs in
 * p.colors, which the entry screen delivers through askColours and readColourPair. It then leaves
 * the command-line name in controlFileName, where openDocumentByName, the step it returns, picks
 * it up.
 */
#include "shell/startup.h"
#include "document/file_names.h"

#include <string>

#include "platform/text/ascii_case.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

// The double-line box characters of code page 437.
constexpr char boxTopLeft = '\xC9';
constexpr char boxTopRight = '\xBB';
constexpr char boxBottomLeft = '\xC8';
constexpr char boxBottomRight = '\xBC';
constexpr char boxHorizontal = '\xCD';
constexpr char boxVertical = '\xBA';

void showTitleScreen(Program& p) {
  selectTitleColors(p);
  p.screen.clearTextArea();
  p.screen.locate(1, 1);
  printCentred(p, "Presenting");
  p.screen.newLine();

  p.screen.color(11, 0);
  const std::string name = " Quorvane Generator ";
  // The bar is as long as the name, 20 characters, so all three rows are 22 wide and centring
  // lines up their edges.
  printCentred(p, boxTopLeft + std::string(name.size(), boxHorizontal) + boxTopRight);
  printCentred(p, boxVertical + name + boxVertical);
  printCentred(p, boxBottomLeft + std::string(name.size(), boxHorizontal) + boxBottomRight);
  p.screen.newLine();
  printCentred(p, "Version 6.0");

  selectTitleColors(p);
  p.screen.newLine();
  printCentred(p, "by");
  printCentred(p, "Tavelmoor");
}

void askColorMonitor(Program& p) {
  p.screen.locate(25, 22);
  p.screen.color(14, 0);
  p.screen.print("Do you have a color monitor (Y/N)?");
  for (;;) {
    const Key key = upperKey(waitForKey(p));
    if (key == charKey('Y')) {
      p.colorMonitor = -1;
      p.colors.linkForeground = 11;
      p.colors.linkBackground = 0;
      return;
    }
    // N leaves the link colours as startProgram has just reset them, 0 on 7. Any other key is
    // ignored and the wait goes on.
    if (key == charKey('N')) {
      p.colorMonitor = 0;
      return;
    }
  }
}

// Shows both colour pairs until the user is content with them.
void checkColours(Program& p) {
  for (;;) {
    p.screen.clearTextArea();
    p.screen.locate(5, 27);
    selectNormalColors(p);
    p.screen.print("Normal text looks like this.");
    p.screen.newLine();
    p.screen.locate(7, 28);
    selectLinkColors(p);
    p.screen.print("Link words look like this.");
    p.screen.newLine();
    selectMessageColors(p);
    p.screen.newLine();
    if (askYesNo(p, "Is this OK")) return;
    // The new pairs are stored at once, so the next round shows them as samples and asks again.
    const ColourPair normal = askColours(p, "normal text");
    p.colors.normalForeground = normal.first;
    p.colors.normalBackground = normal.second;
    const ColourPair links = askColours(p, "link words");
    p.colors.linkForeground = links.first;
    p.colors.linkBackground = links.second;
  }
}

// A number on the screen: one leading blank when it is not negative.
std::string shownNumber(int n) {
  return (n >= 0 ? " " : "") + std::to_string(n);
}

void showColourSamples(Program& p) {
  for (int f = 0; f <= 15; ++f) {
    for (int b = 0; b <= 7; ++b) {
      // Equal numbers would give an invisible sample; leaving out these 8 of the 128 pairs makes
      // 120.
      if (f == b) continue;
      p.screen.color(f, b);
      p.screen.print(shownNumber(f) + "," + shownNumber(b) + " ");
      // A sample takes 6 columns, or 7 with a two-digit foreground, so one begun at column 73
      // still ends by column 79 and is never split between rows.
      if (p.screen.column() > 73) p.screen.newLine();
    }
  }
}

bool isBlank(char c) {
  return c == ' ';
}

// One whole number with blanks around it, as line input reads a numeric field. A number too
// long for any colour is kept at a value outside every range.
std::optional<std::int32_t> readWholeNumber(std::string_view field) {
  while (!field.empty() && isBlank(field.front()))
    field.remove_prefix(1);
  while (!field.empty() && isBlank(field.back()))
    field.remove_suffix(1);
  bool negative = false;
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  // Catches an empty field as well as a sign with no digits after it.
  if (field.empty()) return std::nullopt;
  std::int32_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    // Growth stops once the value has four digits, so a long number cannot overflow: 12345 stays
    // at 1234. The remaining characters are still checked to be digits.
    if (value < 1000) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<ColourPair> readColourPair(std::string_view line) {
  // Only the first comma separates. In "1,2,3" the second field is "2,3", which is no whole
  // number, so the line is refused.
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto foreground = readWholeNumber(line.substr(0, comma));
  const auto background = readWholeNumber(line.substr(comma + 1));
  if (!foreground || !background) return std::nullopt;
  // The screen shows foregrounds 0-15 and backgrounds 0-7 only.
  if (*foreground < 0 || *foreground > 15 || *background < 0 || *background > 7)
    return std::nullopt;
  return ColourPair{*foreground, *background};
}

ColourPair askColours(Program& p, std::string_view what) {
  for (;;) {
    selectTitleColors(p);
    p.screen.clearTextArea();
    p.screen.newLine();
    p.screen.newLine();
    showColourSamples(p);
    for (int n = 0; n < 4; ++n)
      p.screen.newLine();
    selectTitleColors(p);
    printCentred(p, "Input the two numbers (separated by a comma) shown in the color");
    // Printed in pieces because the words in question appear in the link colours; column 28
    // roughly centres the whole.
    p.screen.locate(p.screen.row(), 28);
    p.screen.print("you want for ");
    selectLinkColors(p);
    p.screen.print(what);
    selectTitleColors(p);
    p.screen.print(".");
    p.screen.newLine();
    p.screen.newLine();
    p.screen.newLine();

    std::optional<ColourPair> answer;
    // An unreadable line is asked for again below the samples, without redrawing them.
    for (;;) {
      answer = readColourPair(askLineAfter(p, "Input the two numbers now: "));
      if (answer) break;
      p.screen.print("Redo from start");
      p.screen.newLine();
    }
    // A pair such as 7,7 is in range but would make text invisible, so the bell sounds and the
    // whole screen starts over.
    if (answer->first != answer->second) return *answer;
    soundBell(p);
  }
}

Step startProgram(Program& p) {
  p.trapInstalled = false;
  p.document = Document{};
  createEmptyDocument(p.document);
  p.colors = ColorScheme{};
  p.colorMonitor = 0;

  showTitleScreen(p);
  askColorMonitor(p);
  checkColours(p);
  // The colour question is answered: its row must not stay behind on a screen that an abort
  // leaves before any page has been drawn.
  p.screen.blankMessageLine(0x07);

  p.view.legendText = commandBar;
  // Function 0 resets the mouse driver, which answers -1 when it is installed; any other answer
  // counts as no mouse.
  p.mousePresent = p.mouse.call(0) == -1 ? -1 : 0;
  p.view.commandBarText = p.view.legendText;
  p.trapInstalled = true;
  keepDocumentOnScreen(p);  // the empty document, which a failed open leaves
  // Set only after the empty document has been kept, so that a failed open does not come back to a
  // document bearing this name.
  p.document.controlFileName = p.commandLineTail;
  return Step::openDocumentByName;
}

Step openDocumentByName(Program& p) {
  // A reference, so the name documentNameOf returns replaces the typed one for readControlFile,
  // and a name it rejects is cleared before the menu.
  std::string& name = p.document.controlFileName;
  const std::optional<std::string> document = documentNameOf(name);
  if (!document) {
    name.clear();
    return Step::showFileTypeMenu;
  }
  name = *document;
  return Step::readControlFile;
}

}  // namespace qv
