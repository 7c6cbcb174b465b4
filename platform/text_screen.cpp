/*
 * Holds a grid of character cells with a cursor and current colours, which printing, clearing and
 * scrolling alter. Changes to cells or cursor end in changed(), so a reader can compare version()
 * to see whether to redraw. Scrolls are also logged until takeScrolls hands them over, and
 * clearing or restoring empties that log.
 */
#include "platform/text_screen.h"

#include <algorithm>

namespace qv {

TextScreen::TextScreen() {
  cells_.fill(Cell{});
}

void TextScreen::color(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 7;
}

void TextScreen::restore(const Contents& contents) {
  cells_ = contents.cells;
  foreground_ = contents.foreground;
  background_ = contents.background;
  row_ = contents.row;
  column_ = contents.column;
  cursorVisible_ = contents.cursorVisible;
  cursorShape_ = contents.cursorShape;
  // Logged scrolls describe the page being replaced; replayed on the restored one they would shift
  // the wrong rows.
  scrolls_.clear();
  changed();
}

void TextScreen::locate(int row, int column) {
  row_ = std::clamp(row, 1, rows);
  // Column 81 is allowed: it is where print leaves the cursor after column 80, and print drops
  // text there.
  column_ = std::clamp(column, 1, columns + 1);
  changed();
}

void TextScreen::print(std::string_view text) {
  for (char c : text) {
    if (column_ > columns) break;
    cell(row_, column_) = Cell{static_cast<std::uint8_t>(c), attribute()};
    ++column_;
  }
  changed();
}

void TextScreen::newLine() {
  column_ = 1;
  if (row_ < textRows) {
    ++row_;
  } else if (row_ == textRows) {
    scrollTextArea(1, attribute());
  }
  changed();
}

void TextScreen::clearTextArea() {
  for (int r = 1; r <= textRows; ++r)
    for (int c = 1; c <= columns; ++c)
      cell(r, c) = Cell{' ', attribute()};
  row_ = 1;
  column_ = 1;
  scrolls_.clear();
  changed();
}

void TextScreen::scrollTextArea(int lines, Attribute fill) {
  if (lines == 0) return;
  // With 24 lines or more nothing is left to move, and the fill blanks the whole area.
  const int n = std::min(std::abs(lines), textRows);
  auto rowBegin = [this](int r) { return cells_.begin() + (r - 1) * columns; };
  if (lines > 0) {
    std::copy(rowBegin(1 + n), rowBegin(textRows + 1), rowBegin(1));
    std::fill(rowBegin(textRows + 1 - n), rowBegin(textRows + 1), Cell{' ', fill});
  } else {
    // The ranges overlap, so moving down must copy from the last cell backwards; moving up copies
    // forwards.
    std::copy_backward(rowBegin(1), rowBegin(textRows + 1 - n), rowBegin(textRows + 1));
    std::fill(rowBegin(1), rowBegin(1 + n), Cell{' ', fill});
  }
  scrolls_.push_back(lines > 0 ? n : -n);
  changed();
}

void TextScreen::blankMessageLine(Attribute fill) {
  for (int c = 1; c <= columns; ++c)
    cell(rows, c) = Cell{' ', fill};
  changed();
}

const Cell& TextScreen::at(int row, int column) const {
  return cells_[static_cast<std::size_t>((std::clamp(row, 1, rows) - 1) * columns +
                                         (std::clamp(column, 1, columns) - 1))];
}

Cell& TextScreen::cell(int row, int column) {
  // Unlike at(), this does not clamp, so callers must pass a row and column on the screen.
  return cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

std::string TextScreen::rowText(int row) const {
  std::string text(columns, ' ');
  for (int c = 1; c <= columns; ++c)
    text[c - 1] = static_cast<char>(at(row, c).character);
  return text;
}

std::vector<int> TextScreen::takeScrolls() {
  std::vector<int> taken;
  taken.swap(scrolls_);
  return taken;
}

}  // namespace qv
