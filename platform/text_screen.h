#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// A PC text attribute: background colour (0-7) in the high nibble, foreground (0-15) in the low.
using Attribute = std::uint8_t;

constexpr Attribute makeAttribute(int foreground, int background) {
  return static_cast<Attribute>(((background & 7) << 4) | (foreground & 15));
}

enum class CursorShape { block, underline };

struct Cell {
  std::uint8_t character = ' ';  ///< a code page 437 byte
  Attribute attribute = 0x07;
};

/// The 80 x 25 colour text screen of the PC, as the system sees it. Rows 1-24 are the text
/// area; row 25 is the message line, which clearing and scrolling never touch. Rows and
/// columns count from 1. The terminal presenter shows this model; tests read it back.
class TextScreen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  static constexpr int textRows = 24;

  TextScreen();

  /// Selects the colours for all following output; out-of-range numbers are masked to the
  /// screen's range (foreground 0-15, background 0-7).
  void color(int foreground, int background);
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  Attribute attribute() const { return makeAttribute(foreground_, background_); }

  /// Moves the cursor; values are kept within the screen.
  void locate(int row, int column);
  int row() const { return row_; }
  int column() const { return column_; }

  /// Writes at the cursor in the current colours and moves the cursor right. Text past
  /// column 80 is cut off: the screen never wraps on its own.
  void print(std::string_view text);
  /// Column 1 of the next row. On row 24 the text area scrolls up by one row and the cursor
  /// stays on row 24; on row 25 the cursor goes to column 1 of row 25.
  void newLine();
  /// Blanks rows 1-24 in the current colours and puts the cursor at row 1, column 1.
  void clearTextArea();
  /// Moves rows 1-24 by `lines` rows (+1 up, -1 down); the emptied row gets `fill`.
  void scrollTextArea(int lines, Attribute fill);
  /// Blanks row 25 with `fill` (the BIOS scroll with a line count of 0).
  void blankMessageLine(Attribute fill);

  void showCursor(bool visible) {
    cursorVisible_ = visible;
    changed();
  }
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorShape(CursorShape shape) {
    cursorShape_ = shape;
    changed();
  }
  CursorShape cursorShape() const { return cursorShape_; }

  /// The console bell: character 7 written to the console.
  void bell() {
    ++bells_;
    changed();
  }
  int bells() const { return bells_; }

  /// The screen as it stands must reach the user now, before work that takes a while or
  /// before the program ends: the presenter otherwise shows it only while the program waits
  /// for a key. Calls the handler that the presenter (or a test) set.
  void showNow() {
    if (showHandler_) showHandler_();
  }
  void setShowHandler(std::function<void()> handler) { showHandler_ = std::move(handler); }

  /// Everything the screen shows: cells, colours and cursor; a screen shown over the page
  /// (the help screen) puts the page back with it.
  struct Contents {
    std::array<Cell, rows * columns> cells;
    int foreground;
    int background;
    int row;
    int column;
    bool cursorVisible;
    CursorShape cursorShape;
  };
  Contents contents() const {
    return Contents{cells_, foreground_, background_, row_, column_, cursorVisible_, cursorShape_};
  }
  void restore(const Contents& contents);

  const Cell& at(int row, int column) const;
  /// The 80 cells of a row (1-25), for a reader that goes through the whole screen.
  std::span<const Cell, columns> rowCells(int row) const {
    return std::span<const Cell, columns>(
        cells_.data() + static_cast<std::size_t>(row - 1) * columns, columns);
  }
  /// The characters of a row as CP437 bytes (80 of them).
  std::string rowText(int row) const;

  /// Scrolls of the text area since the presenter last took them (+1 up, -1 down), so that a
  /// terminal can scroll instead of redrawing. Cleared by any change that rewrites rows 1-24.
  std::vector<int> takeScrolls();
  /// Grows with every change of cells, cursor or bell; the presenter redraws when it moved.
  std::uint64_t version() const { return version_; }

 private:
  Cell& cell(int row, int column);
  void changed() { ++version_; }

  std::array<Cell, rows * columns> cells_{};
  int foreground_ = 7;
  int background_ = 0;
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = true;
  CursorShape cursorShape_ = CursorShape::underline;
  int bells_ = 0;
  std::vector<int> scrolls_;
  std::uint64_t version_ = 0;
  std::function<void()> showHandler_;
};

}  // namespace qv
