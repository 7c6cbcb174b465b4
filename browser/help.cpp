/*
 * Shows the key and mouse summary over the page and then brings the page back. Two constant tables
 * hold the text, and the drawing code lays them out from row 4 down. The command copies the screen
 * first and restores that copy afterwards, so the document and the reading position are left
 * alone.
 */
#include "browser/help.h"

#include <string_view>

#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

// Each row: the keys (drawn in the link colours) and what they do (in the normal colours).
struct HelpRow {
  std::string_view keys;
  std::string_view action;
};

constexpr HelpRow helpRows[] = {
    {"PgDn  Space", "the next page"},
    {"PgUp", "the page before"},
    {"Home  End", "the first page, the last page (also with Ctrl)"},
    {"Up Down Left Right", "move the cursor; on row 1 and row 24 Up and Down scroll"},
    {"Ctrl+PgUp  Ctrl+PgDn", "scroll one line towards the start, towards the end"},
    {"J", "Jump: follow the link under the cursor"},
    {"B", "Back: return to where the last jump started"},
    {"S  /", "Search for a word or phrase after the cursor's line"},
    {"n", "search again for the same text, without asking"},
    {"M", "Mark a link word, then its destination (Esc cancels)"},
    {"U", "Unmark: remove the link under the cursor"},
    {"D", "Disk: save the links (and the encoded text file)"},
    {"L", "Load another document from the file menu"},
    {"Q", "Quit"},
    {"F1  ?", "this screen"},
    {"Ctrl+Z", "suspend; the shell's fg brings the program back"},
};

constexpr std::string_view notes[] = {
    "Letters work in either case, with Alt, and (except M) with Ctrl.",
    "Mouse: a left click on a link follows it, a right click goes back, the wheel",
    "scrolls three lines; PgUp, Home, End and PgDn on row 25 page (right: a line).",
    "Esc at \"Press space bar to continue.\" ends, asking first about unsaved links.",
};

// The longest keys text has 20 characters and fills columns 3 to 22; one of more than 22 would run
// into the action text.
constexpr int keysColumn = 3;
constexpr int actionColumn = 25;

void drawHelp(Program& p) {
  selectNormalColors(p);
  p.screen.clearTextArea();
  p.screen.locate(2, 1);
  printCentred(p, "Quorvane Generator: keys and mouse");
  int row = 4;
  for (const HelpRow& help : helpRows) {
    p.screen.locate(row++, keysColumn);
    selectLinkColors(p);
    p.screen.print(help.keys);
    selectNormalColors(p);
    // The counter has already moved on, so the row comes from the screen itself.
    p.screen.locate(p.screen.row(), actionColumn);
    p.screen.print(help.action);
  }
  // Sixteen entries fill rows 4 to 19, row 20 stays blank and the four notes take rows 21 to 24;
  // another entry would push the last note out of the text area.
  ++row;
  for (std::string_view note : notes) {
    p.screen.locate(row++, keysColumn);
    p.screen.print(note);
  }
  showMessage(p, "Press any key to return to the page.");
}

}  // namespace

Step helpCommand(Program& p) {
  // Must be taken before anything is drawn.
  const TextScreen::Contents page = p.screen.contents();
  if (p.mousePresent) p.mouse.call(5);
  drawHelp(p);
  waitForKeyOrClick(p);
  p.screen.restore(page);
  return Step::waitForCommand;
}

}  // namespace qv
