#include "shell/message_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/ascii_case.h"
#include "shell/program.h"

namespace qv {

namespace {

int showMessageColumn(std::size_t length) {
  return std::max(1, 40 - static_cast<int>(length / 2));
}

// The column nearest to (80 - L) / 2, a half going to the even neighbour.
int printCentredColumn(std::size_t length) {
  const int twice = 80 - static_cast<int>(length);  // twice the exact column
  int column = twice / 2;
  if (twice % 2 != 0 && twice > 0 && column % 2 != 0) ++column;
  if (twice % 2 != 0 && twice < 0) column = 1;
  return std::max(1, column);
}

// A message cut into rows of the screen's width: each row ends at the last blank that lets it
// fit (the blank itself is dropped), or at the screen's edge when there is none.
std::vector<std::string_view> messageRows(std::string_view text) {
  constexpr std::size_t width = TextScreen::columns;
  std::vector<std::string_view> rows;
  while (text.size() > width) {
    std::size_t cut = text.rfind(' ', width);
    const bool atBlank = cut != std::string_view::npos && cut > 0;
    if (!atBlank) cut = width;
    rows.push_back(text.substr(0, cut));
    text.remove_prefix(atBlank ? cut + 1 : cut);
  }
  rows.push_back(text);
  return rows;
}

}  // namespace

void selectNormalColors(Program& p) {
  p.screen.color(p.colors.normalForeground, p.colors.normalBackground);
}

void selectLinkColors(Program& p) {
  p.screen.color(p.colors.linkForeground, p.colors.linkBackground);
}

void selectMessageColors(Program& p) {
  p.screen.color(p.colorMonitor ? 14 : 15, 0);
}

void selectPromptColors(Program& p) {
  p.screen.color(p.colorMonitor ? 13 : 15, 0);
}

void selectTitleColors(Program& p) {
  p.screen.color(15, 0);
}

void soundBell(Program& p) {
  p.screen.bell();
  // The bell comes before what it announces, also when the program ends right after it.
  p.screen.showNow();
}

void showBeforeWork(Program& p, std::string_view text) {
  printCentred(p, text);
  p.screen.showNow();
}

void showMessage(Program& p, std::string_view text) {
  selectMessageColors(p);
  p.screen.blankMessageLine(0x0E);
  p.screen.showCursor(false);
  p.screen.locate(25, 1);
  // A message wider than the screen starts on a row above, so that it ends on row 25.
  const std::vector<std::string_view> rows = messageRows(text);
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const int row = TextScreen::rows - static_cast<int>(rows.size() - 1 - i);
    p.screen.locate(row, 1);
    p.screen.print(std::string(TextScreen::columns, ' '));
    p.screen.locate(row, showMessageColumn(rows[i].size()));
    p.screen.print(rows[i]);
  }
  p.screen.locate(25, showMessageColumn(rows.back().size()));
  p.screen.print(rows.back());
  if (p.document.historyDepth == 0 && text.find("p <B>a") != std::string_view::npos) {
    p.screen.color(7, p.screen.background());
    p.screen.locate(25, 39);
    p.screen.print("<B>ack");
  }
  selectNormalColors(p);
}

void waitForSpaceBar(Program& p, std::string_view text) {
  std::string message(text);
  message += "Press space bar to continue.";
  showMessage(p, message);
  for (;;) {
    const Key key = waitForKey(p);
    if (key == keys::escape) throw EndProgram{0};  // the user's own choice, no abort
    if (key == keys::space) return;
  }
}

void printCentred(Program& p, std::string_view text) {
  for (const std::string_view row : messageRows(text)) {
    p.screen.locate(p.screen.row(), printCentredColumn(row.size()));
    p.screen.print(row);
    p.screen.newLine();
  }
}

void printRows(Program& p, std::string_view text) {
  p.screen.locate(p.screen.row(), 1);
  do {
    const std::string_view row = text.substr(0, TextScreen::columns);
    p.screen.print(row);
    p.screen.newLine();
    text.remove_prefix(row.size());
  } while (!text.empty());
}

bool askYesNo(Program& p, std::string_view question) {
  std::string q(question);
  q += " (Y/N)? ";
  const int column = showMessageColumn(q.size());
  if (p.screen.column() > column) p.screen.newLine();
  p.screen.locate(p.screen.row(), column);
  p.screen.print(q);
  for (;;) {
    const Key key = upperKey(waitForKey(p));
    if (key == charKey('Y')) return true;
    if (key == charKey('N')) return false;
  }
}

Key waitForKey(Program& p) {
  for (;;) {
    if (auto key = p.keys.poll()) return *key;
  }
}

void waitForKeyOrClick(Program& p) {
  for (;;) {
    if (p.keys.poll()) break;
    if (p.mousePresent && p.mouse.call(3) != 0) break;
  }
  if (p.mousePresent) {
    while (p.mouse.call(3) != 0) {
    }
  }
}

Key upperKey(Key key) {
  key.character = upperAscii(key.character);
  return key;
}

std::string askLine(Program& p, std::string_view prompt) {
  std::string text(prompt);
  text += "? ";
  return askLineAfter(p, text);
}

std::string shortenedForPrompt(std::string_view text, int width) {
  const auto room = static_cast<std::size_t>(std::max(width, 3));
  if (text.size() <= room) return std::string(text);
  return std::string(text.substr(0, room - 3)) + "...";
}

std::string askLineAfter(Program& p, std::string_view prompt) {
  // The prompt leaves the answer at least `answerColumns` columns of its row.
  const int lastStart = TextScreen::columns + 1 - answerColumns;
  if (p.screen.column() < lastStart)
    p.screen.print(shortenedForPrompt(prompt, lastStart - p.screen.column()));
  p.screen.showCursor(true);
  const int row = p.screen.row();
  const int start = std::min(p.screen.column(), lastStart);
  const auto width = static_cast<std::size_t>(TextScreen::columns + 1 - start);
  std::string line;
  std::size_t at = 0;     // the cursor's place in the line
  std::size_t shown = 0;  // the first character the field shows
  bool refusedPaste = false;
  // The field scrolls sideways so that the cursor stays in it.
  auto redraw = [&] {
    shown = std::min(shown, line.size() + 1 > width ? line.size() + 1 - width : 0);
    if (at < shown) shown = at;
    if (at >= shown + width) shown = at + 1 - width;
    std::string visible = line.substr(std::min(shown, line.size()), width);
    visible.resize(width, ' ');
    p.screen.locate(row, start);
    p.screen.print(visible);
    p.screen.locate(row, start + static_cast<int>(at - shown));
  };
  p.screen.locate(row, start);
  for (;;) {
    const Key key = waitForKey(p);
    if (!key.pasted) refusedPaste = false;
    if (key == keys::enter) break;
    if (key == keys::backspace || key == charKey(127)) {
      if (at > 0) line.erase(--at, 1);
    } else if (key == keys::del) {
      if (at < line.size()) line.erase(at, 1);
    } else if (key == keys::left) {
      if (at > 0) --at;
    } else if (key == keys::right) {
      if (at < line.size()) ++at;
    } else if (key == keys::home) {
      at = 0;
    } else if (key == keys::end) {
      at = line.size();
    } else if (key == keys::escape) {
      line.clear();
      at = 0;
    } else if (!key.extended() && key.character >= 32 && key.character != 127) {
      // Pasted text is typed in like keys; its line ends and other control characters are not.
      if (line.size() >= maxAnswerLength) {
        if (!refusedPaste) soundBell(p);
        refusedPaste = key.pasted;
        continue;
      }
      line.insert(at++, 1, static_cast<char>(key.character));
    } else {
      continue;
    }
    redraw();
  }
  p.screen.locate(row, start + static_cast<int>(std::min(line.size(), shown + width - 1) - shown));
  if (row < TextScreen::rows) p.screen.newLine();
  return line;
}

}  // namespace qv
