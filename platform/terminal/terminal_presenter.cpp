#include "platform/terminal/terminal_presenter.h"

#include <curses.h>
#include <termcap.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/pc_colors.h"
#include "platform/terminal/picture_presenter.h"

// curses' own output, which puts a byte in the buffer that it sends an update from: ncurses
// has it (linked in or shared), but not in its public headers. Weak, so that a curses without it
// leaves it null.
extern "C" int _nc_outch(int) __attribute__((weak));

namespace qv {

namespace {

// PC colour order (blue is 1, red is 4) against the ANSI order of terminals (red is 1).
constexpr short ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int terminalColor(int pc) {
  return ansiOf[pc & 7] + ((pc & 8) ? 8 : 0);
}

// curses resets the colours to pair 0 at the end of every update. With 16 or 256 colours, pair
// 0 is bright white on black, the colours of the program's text, so that an update that ends
// in text (a scroll, a page) sends no reset at all, and black on black takes the pair (15)
// that bright white on black would have had. With direct colours pair 0 is the terminal's own
// colours (the reset is one short SGR) and black on black is a pair of its own. With 8
// colours there is no pair to spare: pair 0 is black on black.
constexpr int blackOnBlack = 128;
constexpr int brightWhiteOnBlack = 15;

int pairOf(int foreground, int background, TerminalPresenter::ColorMode mode) {
  using ColorMode = TerminalPresenter::ColorMode;
  if (mode == ColorMode::eight) return background * 8 + (foreground & 7);
  const int pair = background * 16 + foreground;
  if (mode == ColorMode::sixteen) {
    if (pair == brightWhiteOnBlack) return 0;
    return pair == 0 ? brightWhiteOnBlack : pair;
  }
  if (pair == 0 && COLOR_PAIRS > blackOnBlack) return blackOnBlack;
  return pair;
}

// The attributes and colour pair that show a cell's PC attribute.
struct Look {
  attr_t attributes = A_NORMAL;
  int pair = 0;
};

Look lookOf(const Cell& cell, TerminalPresenter::ColorMode colorMode) {
  const int foreground = cell.attribute & 15;
  const int background = (cell.attribute >> 4) & 7;
  Look look;
  using ColorMode = TerminalPresenter::ColorMode;
  switch (colorMode) {
    case ColorMode::direct:
    case ColorMode::sixteen:
      look.pair = pairOf(foreground, background, colorMode);
      break;
    case ColorMode::eight:
      look.pair = pairOf(foreground, background, colorMode);
      if (foreground & 8) look.attributes |= A_BOLD;
      break;
    case ColorMode::none:
      // What only colours told apart must still differ: a background, or a foreground that
      // is a colour rather than grey or white (link words after either colour answer, the
      // message line), is shown in reverse video; the bright half in bold.
      if (background != 0 || ((foreground & 7) != 0 && (foreground & 7) != 7))
        look.attributes |= A_REVERSE;
      if (foreground & 8) look.attributes |= A_BOLD;
      break;
  }
  return look;
}

// A cell's look from the presenter's table of them (`TerminalPresenter::attributeLooks_`).
Look lookIn(const auto& looks, const Cell& cell) {
  const auto& look = looks[cell.attribute];
  return Look{look.attributes, look.pair};
}

// A cell of the model as curses shows it, its character as `character` (of the line-drawing set
// when `lineDrawing`).
cchar_t cursesCell(const Look& look, wchar_t character, bool lineDrawing) {
  const wchar_t text[2] = {character, 0};
  cchar_t out;
  int pair = look.pair;
  ::setcchar(&out, text, look.attributes | (lineDrawing ? A_ALTCHARSET : A_NORMAL),
             static_cast<short>(pair), &pair);
  return out;
}

// A string capability of the terminal's description, or nullptr.
const char* capability(const char* name) {
  const char* value = ::tigetstr(name);
  return value && value != reinterpret_cast<const char*>(-1) && *value ? value : nullptr;
}

// Where a curses screen's cursor is (from 0).
struct Place {
  int row = 0;
  int column = 0;
  bool operator==(const Place&) const = default;
};

Place cursorOf(WINDOW* window) {
  Place place;
  getyx(window, place.row, place.column);
  return place;
}

// What the presenter holds for a cell it does not know the terminal to show, as after a scroll
// it brought in: no cell of the model.
constexpr Cell unknownCell{0, 0xFF};

}  // namespace

TerminalPresenter::TerminalPresenter(TextScreen& screen, VideoAdapter& video,
                                     const TerminalCharset& charset)
    : screen_(screen),
      video_(video),
      utf8_(charset.isUtf8()),
      cursesOutput_(_nc_outch),
      scrolls_(scrollCapabilities()),
      cursorAddress_(::tigetstr("cup")),
      carriageReturn_(capability("cr")),
      cursorHome_(capability("home")) {
  // Each byte once: the locale's wide character for its bytes (a stand-in where the locale
  // cannot take them as one character a cell wide), or the line-drawing character as curses
  // has it for this terminal (its plain form where the terminal has no such set).
  for (int byte = 0; byte < 256; ++byte) {
    const TerminalCharacter& shown = charset[static_cast<std::uint8_t>(byte)];
    Glyph& glyph = glyphs_[static_cast<std::size_t>(byte)];
    if (shown.kind == TerminalCharacter::Kind::lineDrawing) {
      wchar_t text[CCHARW_MAX + 1] = {};
      attr_t attributes = A_NORMAL;
      short pair = 0;
      ::getcchar(NCURSES_WACS(shown.lineDrawing), text, &attributes, &pair, nullptr);
      glyph.character = text[0];
      glyph.lineDrawing = (attributes & A_ALTCHARSET) != 0;
    } else {
      std::mbstate_t state{};
      wchar_t wide = 0;
      if (std::mbrtowc(&wide, shown.bytes.data(), shown.bytes.size(), &state) ==
              shown.bytes.size() &&
          ::wcwidth(wide) == 1)
        glyph.character = wide;
    }
    // The bytes curses sends for it: for a letter of the line-drawing set, the terminal's
    // character for it in that set (acsc) where it has one, else its plain form; else the
    // locale's bytes.
    if (glyph.lineDrawing) {
      glyph.length = 1;
      glyph.bytes[0] = shown.bytes.empty() ? '?' : shown.bytes[0];
      const char* pairs = capability("acsc");
      for (std::size_t k = 0; pairs && pairs[k] && pairs[k + 1]; k += 2) {
        if (static_cast<wchar_t>(static_cast<unsigned char>(pairs[k])) != glyph.character) continue;
        glyph.bytes[0] = pairs[k + 1];
        glyph.alternate = true;
      }
    } else {
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t length = std::wcrtomb(bytes, glyph.character, &state);
      if (length == 0 || length > sizeof glyph.bytes) {
        glyph.character = L'?';
        glyph.lineDrawing = false;
        bytes[0] = '?';
        glyph.length = 1;
      } else {
        glyph.length = static_cast<std::uint8_t>(length);
      }
      std::memcpy(glyph.bytes, bytes, glyph.length);
    }
  }
  setUpColors();
  cchar_t blank{};
  wgetbkgrnd(curscr, &blank);
  scrolledInBlank_ = blank.chars[0];
  for (int attribute = 0; attribute < 256; ++attribute) {
    const Look look = lookOf(Cell{' ', static_cast<Attribute>(attribute)}, colorMode_);
    const cchar_t shown = cursesCell(look, scrolledInBlank_, false);
    attributeLooks_[static_cast<std::size_t>(attribute)] = {
        look.attributes, look.pair, shown.attr == blank.attr && shown.ext_color == blank.ext_color};
  }
  // The blanks a scroll brings in are what curses takes them for (blanks in pair 0) where the
  // terminal fills them with the colours of the moment (bce; curses' pair 0 at the start of an
  // update), or where pair 0 is the terminal's own colours.
  scrolledInBlanksShown_ =
      ::tigetflag("bce") > 0 || colorMode_ == ColorMode::none || colorMode_ == ColorMode::direct;
  screen_.setShowHandler([this] { present(); });
}

TerminalPresenter::~TerminalPresenter() {
  screen_.setShowHandler(nullptr);
}

void TerminalPresenter::setUpColors() {
  if (!::has_colors()) return;
  if (::tigetflag("RGB") > 0 && COLORS >= 0x1000000 && COLOR_PAIRS >= 128) {
    colorMode_ = ColorMode::direct;
  } else if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    colorMode_ = ColorMode::sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colorMode_ = ColorMode::eight;
  } else {
    return;
  }
  if (colorMode_ == ColorMode::sixteen) {
    ::assume_default_colors(terminalColor(15), terminalColor(0));
  } else if (pairOf(0, 0, colorMode_) == 0) {
    ::assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  } else {
    ::use_default_colors();
  }
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      const int pair = pairOf(foreground, background, colorMode_);
      if (pair == 0) continue;
      if (colorMode_ == ColorMode::direct)
        ::init_extended_pair(pair, static_cast<int>(textColorRgb(foreground)),
                             static_cast<int>(textColorRgb(background)));
      else if (colorMode_ == ColorMode::sixteen)
        ::init_extended_pair(pair, terminalColor(foreground), terminalColor(background));
      else if (foreground < 8)
        ::init_extended_pair(pair, ansiOf[foreground], ansiOf[background]);
    }
  }
}

void TerminalPresenter::repaintAll() {
  repaint_ = true;
}

void TerminalPresenter::present() {
  if (video_.mode() != 3) {
    screen_.takeScrolls();
    if (!inGraphics_ || video_.version() != shownVideoVersion_) {
      inGraphics_ = true;
      shownVideoVersion_ = video_.version();
      std::fflush(stdout);
      showFramebuffer(video_, COLORS, utf8_);
      // The picture leaves the terminal's cursor where it ended, and curses goes on from where
      // it left it: the next page, blanked from row 1 on without a move when curses believes
      // the cursor is there, would begin in the wrong place. It is put back where curses
      // believes it is.
      int row = 0;
      int column = 0;
      getyx(curscr, row, column);
      const char* address = ::tigetstr("cup");
      if (address && address != reinterpret_cast<const char*>(-1))
        std::fputs(::tiparm(address, row, column), stdout);
      std::fflush(stdout);
    }
    return;
  }
  if (inGraphics_) {
    inGraphics_ = false;
    repaint_ = true;
  }
  if (LINES != shownLines_ || COLS != shownColumns_) {
    shownLines_ = LINES;
    shownColumns_ = COLS;
    repaint_ = true;
  }
  const int shape = screen_.cursorShape() == CursorShape::block ? 2 : 4;
  if (!repaint_ && screen_.version() == shownVersion_ && screen_.bells() == shownBells_ &&
      screen_.cursorVisible() == shownCursorVisible_ && shape == shownCursorShape_)
    return;
  if (LINES < TextScreen::rows || COLS < TextScreen::columns) {
    showTooSmall();
    return;
  }
  presentText();
}

void TerminalPresenter::showTooSmall() {
  screen_.takeScrolls();
  settleScreens();  // curses compares the message with what it believes the terminal shows
  ::werase(stdscr);
  const int grey = colorMode_ == ColorMode::none ? 0 : pairOf(7, 0, colorMode_);
  ::wattr_set(stdscr, A_NORMAL, static_cast<short>(grey), nullptr);
  const std::string message = "Quorvane Generator needs a terminal of at least 80 x 25.";
  const std::string size = "This one is " + std::to_string(COLS) + " x " + std::to_string(LINES) +
                           ": please enlarge it.";
  mvwaddnstr(stdscr, 0, 0, message.c_str(), COLS);
  if (LINES > 1) mvwaddnstr(stdscr, 1, 0, size.c_str(), COLS);
  // curses gives the window's colours to every cell put in it without colours of its own, as
  // the page's bright white on black is (pair 0): the grey is the message's alone.
  ::wattr_set(stdscr, A_NORMAL, 0, nullptr);
  ::curs_set(0);
  shownCursorVisible_ = false;
  ::wnoutrefresh(stdscr);
  ::doupdate();
  tooSmall_ = true;
  shownVersion_ = screen_.version();
  repaint_ = true;  // everything again once the terminal is large enough
}

void TerminalPresenter::presentText() {
  const bool everything = repaint_ || tooSmall_;
  // curses scrolls rows 1-24 itself, which marks all of them as to be compared.
  bool cursesScrolls = false;
  if (everything) {
    screen_.takeScrolls();
    ::werase(stdscr);
    ::clearok(curscr, TRUE);
    rowsBehind_ = 0;  // every row goes into stdscr, and curses draws all of it
  } else {
    cursesScrolls = scrollTerminal(screen_.takeScrolls());
  }
  // Each row's changed run of cells.
  static_assert(sizeof(Cell) == 2, "cells are compared as bytes");
  std::array<Run, TextScreen::rows> runs;
  int runCount = 0;
  for (int row = 1; row <= TextScreen::rows; ++row) {
    const std::span<const Cell, TextScreen::columns> cells = screen_.rowCells(row);
    const Cell* const shown = shownCells_.data() + (row - 1) * TextScreen::columns;
    if (!everything && std::memcmp(cells.data(), shown, sizeof(Cell) * TextScreen::columns) == 0)
      continue;
    int first = 0;
    int last = TextScreen::columns - 1;
    if (!everything) {
      while (cells[first].character == shown[first].character &&
             cells[first].attribute == shown[first].attribute)
        ++first;
      while (cells[last].character == shown[last].character &&
             cells[last].attribute == shown[last].attribute)
        --last;
    }
    runs[static_cast<std::size_t>(runCount++)] = {row, first, last};
  }
  const std::span<const Run> changed(runs.data(), static_cast<std::size_t>(runCount));
  // Rows 1-24 are sent here, unless curses draws everything or scrolls (see drawRows); row 25
  // by curses, which knows how to write the last cell of the screen without scrolling it.
  const bool own = cursesOutput_ && !everything && !cursesScrolls;
  if (own) drawRows(changed);
  for (const Run& run : changed) {
    const std::span<const Cell, TextScreen::columns> cells = screen_.rowCells(run.row);
    Cell* const shown = shownCells_.data() + (run.row - 1) * TextScreen::columns;
    std::copy(cells.begin() + run.first, cells.begin() + run.last + 1, shown + run.first);
    if (own && run.row <= TextScreen::textRows) continue;
    cchar_t curses[TextScreen::columns];
    for (int column = run.first; column <= run.last; ++column) {
      const Cell& cell = cells[column];
      const Glyph& glyph = glyphs_[cell.character];
      curses[column - run.first] =
          cursesCell(lookIn(attributeLooks_, cell), glyph.character, glyph.lineDrawing);
    }
    mvwadd_wchnstr(stdscr, run.row - 1, run.first, curses, run.last - run.first + 1);
  }

  placeCursor();
  // curses' screens are brought up to what the terminal shows only when curses needs them
  // for the update: to send more than the presenter's bytes (row 25), or to move the cursor,
  // which it may do by printing the cells on the way. Most keys that scroll or page need
  // neither, and then copying rows 1-24 of the three screens (2 KB a row each) would be most
  // of the work of the key.
  const bool rowsOnly = std::none_of(changed.begin(), changed.end(),
                                     [](const Run& run) { return run.row > TextScreen::textRows; });
  if (!rowsOnly || cursorOf(stdscr) != cursorOf(curscr)) settleScreens();
  ::wnoutrefresh(stdscr);
  ::doupdate();
  const int shape = screen_.cursorShape() == CursorShape::block ? 2 : 4;
  if (shape != shownCursorShape_ || repaint_) {
    // After the update, so that no screen switch of curses comes after it and undoes it.
    const char* ss = ::tigetstr("Ss");
    if (ss && ss != reinterpret_cast<const char*>(-1)) {
      std::fputs(::tiparm(ss, shape), stdout);
      std::fflush(stdout);
    }
    shownCursorShape_ = shape;
  }
  if (screen_.bells() != shownBells_) {
    ::beep();
    shownBells_ = screen_.bells();
  }
  shownVersion_ = screen_.version();
  repaint_ = false;
  tooSmall_ = false;
}

namespace {

// Scrolls the part of a curses screen that rows 1-24 are, as the terminal scrolls them.
void scrollRows(WINDOW* window, int lines) {
  ::wsetscrreg(window, 0, TextScreen::textRows - 1);
  ::scrollok(window, TRUE);
  ::wscrl(window, lines);
  ::scrollok(window, FALSE);
  ::wsetscrreg(window, 0, getmaxy(window) - 1);
}

}  // namespace

TerminalPresenter::ScrollCapabilities TerminalPresenter::scrollCapabilities() {
  ScrollCapabilities c{capability("csr"),  capability("cup"), capability("ind"),
                       capability("indn"), capability("ri"),  capability("rin")};
  if (!c.region || !c.address || (!c.up && !c.upBy) || (!c.down && !c.downBy)) return {};
  return c;
}

bool TerminalPresenter::scrollTerminal(const std::vector<int>& scrolls) {
  // Scrolls one after the other the same way are one scroll.
  std::vector<int> merged;
  for (int lines : scrolls) {
    if (lines == 0) continue;
    if (!merged.empty() && (merged.back() > 0) == (lines > 0))
      merged.back() += lines;
    else
      merged.push_back(lines);
  }
  if (merged.empty()) return false;
  for (int& lines : merged)
    lines = std::clamp(lines, -TextScreen::textRows, TextScreen::textRows);
  for (int lines : merged)
    scrollShownCells(lines);
  if (!scrolls_.region || !cursesOutput_) {
    // curses finds the scroll itself when it compares its screens.
    for (int lines : merged)
      scrollRows(stdscr, lines);
    return true;
  }
  // The terminal is scrolled here. curses' three screens, what curses will send (stdscr), what
  // it would send (newscr) and what it believes the terminal shows (curscr), are brought up to
  // it when curses needs them (settleScreens), with none of their rows marked as changed, so
  // that curses compares and sends only the rows that the presenter hands over. Left to
  // curses, a scroll of stdscr marks every row of it, and curses compares all of them three
  // times (into newscr, for the scroll, against curscr). The scroll's bytes go into curses' own
  // buffer, before the update's, so that the update is one write.
  rowsBehind_ = allTextRows;
  if (scrollBytes_.lines != LINES)
    scrollBytes_ = {LINES, ::tiparm(scrolls_.region, 0, TextScreen::textRows - 1),
                    ::tiparm(scrolls_.region, 0, LINES - 1),
                    ::tiparm(scrolls_.address, TextScreen::textRows - 1, 0),
                    cursorHome_ ? cursorHome_ : ::tiparm(scrolls_.address, 0, 0)};
  send(scrollBytes_.rowsOnly.c_str());
  for (int lines : merged) {
    const int n = std::abs(lines);
    const char* one = lines > 0 ? scrolls_.up : scrolls_.down;
    const char* many = lines > 0 ? scrolls_.upBy : scrolls_.downBy;
    // Up: the new rows come in at the foot of the region; down: at its head. A change of the
    // region may have moved the cursor anywhere, as curses also takes it.
    send((lines > 0 ? scrollBytes_.toFoot : scrollBytes_.toHead).c_str());
    if (many && (n > 1 || !one)) {
      send(::tiparm(many, n));
    } else {
      for (int k = 0; k < n; ++k)
        send(one);
    }
  }
  send(scrollBytes_.wholeScreen.c_str());
  // curses goes on from where it believes the cursor is, where its last update left it
  // (curscr's cursor): it is put there.
  int row = 0;
  int column = 0;
  getyx(curscr, row, column);
  send(row == 0 && column == 0 ? scrollBytes_.toHead.c_str()
                               : ::tiparm(scrolls_.address, row, column));
  return false;
}

void TerminalPresenter::send(const char* bytes) {
  ::tputs(bytes, 1, cursesOutput_);
}

void TerminalPresenter::drawRows(std::span<const Run> runs) {
  // Where curses believes the cursor is, and where it is (a scroll put it back there).
  int cursorRow = 0;
  int cursorColumn = 0;
  getyx(curscr, cursorRow, cursorColumn);
  int row = cursorRow;  // where the terminal's cursor is; -1 where that is not known
  int column = cursorColumn;
  bool looked = false;
  Look current;
  // What a scroll leaves in curses' screens: blanks in the screen's background.
  const auto isBlank = [&](const Cell& cell) {
    const Glyph& glyph = glyphs_[cell.character];
    return glyph.character == scrolledInBlank_ && !glyph.lineDrawing &&
           attributeLooks_[cell.attribute].blankAsScrolledIn;
  };
  for (const Run& run : runs) {
    if (run.row > TextScreen::textRows) continue;
    const std::span<const Cell, TextScreen::columns> cells = screen_.rowCells(run.row);
    int first = run.first;
    int last = run.last;
    // A row that a scroll brought in is blank in curses' screens; where the terminal's blanks
    // are those too, the blanks at its ends are not sent.
    const bool scrolledIn =
        shownCells_[static_cast<std::size_t>((run.row - 1) * TextScreen::columns)].attribute ==
        unknownCell.attribute;
    if (scrolledIn && scrolledInBlanksShown_) {
      while (last >= first && isBlank(cells[last]))
        --last;
      while (first <= last && isBlank(cells[first]))
        ++first;
      if (first > last) continue;
    }
    if (row != run.row - 1 || column != first) send(::tiparm(cursorAddress_, run.row - 1, first));
    for (int c = first; c <= last; ++c) {
      const Glyph& glyph = glyphs_[cells[c].character];
      Look look = lookIn(attributeLooks_, cells[c]);
      if (glyph.alternate) look.attributes |= A_ALTCHARSET;
      if (!looked || look.attributes != current.attributes || look.pair != current.pair) {
        // curses keeps what the terminal's attributes are, and changes only what differs.
        ::vid_puts(look.attributes, static_cast<short>(look.pair), nullptr, cursesOutput_);
        current = look;
        looked = true;
      }
      for (int k = 0; k < glyph.length; ++k)
        cursesOutput_(static_cast<unsigned char>(glyph.bytes[k]));
    }
    row = run.row - 1;
    column = last + 1;
    if (column >= TextScreen::columns) row = -1;  // the margin: where it is depends on the terminal
    rowsBehind_ |= std::uint32_t{1} << (run.row - 1);
  }
  // The cursor back where curses believes it is.
  if (row == cursorRow && column == cursorColumn) return;
  if (row == cursorRow && cursorColumn == 0 && carriageReturn_)
    send(carriageReturn_);
  else if (cursorRow == 0 && cursorColumn == 0 && cursorHome_)
    send(cursorHome_);
  else
    send(::tiparm(cursorAddress_, cursorRow, cursorColumn));
}

void TerminalPresenter::settleScreens() {
  if (rowsBehind_ == 0) return;
  const Place wanted = cursorOf(stdscr);
  const Place believed = cursorOf(curscr);
  for (int row = 1; row <= TextScreen::textRows; ++row) {
    if ((rowsBehind_ & (std::uint32_t{1} << (row - 1))) == 0) continue;
    const Cell* const shown = shownCells_.data() + (row - 1) * TextScreen::columns;
    cchar_t curses[TextScreen::columns];
    for (int c = 0; c < TextScreen::columns; ++c) {
      const Glyph& glyph = glyphs_[shown[c].character];
      curses[c] = cursesCell(lookIn(attributeLooks_, shown[c]), glyph.character, glyph.lineDrawing);
    }
    // The cells copied as they are from stdscr, which is cheaper than taking them in again.
    mvwadd_wchnstr(stdscr, row - 1, 0, curses, TextScreen::columns);
    for (WINDOW* window : {newscr, curscr})
      ::copywin(stdscr, window, row - 1, 0, row - 1, 0, row - 1, TextScreen::columns - 1, FALSE);
    for (WINDOW* window : {stdscr, newscr, curscr})
      ::wtouchln(window, row - 1, 1, 0);
  }
  ::wmove(stdscr, wanted.row, wanted.column);
  ::wmove(curscr, believed.row, believed.column);
  rowsBehind_ = 0;
}

// A scroll leaves the new rows in curses blank in its background, which is no cell the model
// holds: they are marked so that every cell of them is written.
void TerminalPresenter::scrollShownCells(int lines) {
  const int n = std::min(std::abs(lines), TextScreen::textRows);
  const auto rowBegin = [this](int r) {
    return shownCells_.begin() + (r - 1) * TextScreen::columns;
  };
  if (lines > 0) {
    std::copy(rowBegin(1 + n), rowBegin(TextScreen::textRows + 1), rowBegin(1));
    std::fill(rowBegin(TextScreen::textRows + 1 - n), rowBegin(TextScreen::textRows + 1),
              unknownCell);
  } else {
    std::copy_backward(rowBegin(1), rowBegin(TextScreen::textRows + 1 - n),
                       rowBegin(TextScreen::textRows + 1));
    std::fill(rowBegin(1), rowBegin(1 + n), unknownCell);
  }
}

void TerminalPresenter::placeCursor() {
  const int row = std::clamp(screen_.row(), 1, TextScreen::rows);
  const int column = std::clamp(screen_.column(), 1, TextScreen::columns);
  ::wmove(stdscr, row - 1, column - 1);
  const bool visible = screen_.cursorVisible();
  ::curs_set(visible ? 1 : 0);
  shownCursorVisible_ = visible;
}

}  // namespace qv
