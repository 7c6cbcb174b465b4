#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/terminal/terminal_charset.h"
#include "platform/text_screen.h"
#include "platform/video_adapter.h"

namespace qv {

/// Shows the TextScreen model through curses at the top left of the terminal: CP437 in the
/// terminal's character set (`TerminalCharset`, the line-drawing set where it lacks a box
/// character), PC colours as terminal colours, the cursor's shape by DECSCUSR, scrolls of rows
/// 1-24 as terminal scrolls. Rows 1-24 are sent by the presenter itself, row 25 and whole
/// repaints by curses, all in curses' one write an update. While a graphics mode is set, the
/// framebuffer is shown instead.
/// Needs a TerminalSession.
class TerminalPresenter {
 public:
  /// Shows the screen whenever the system asks for it (TextScreen::showNow) too.
  TerminalPresenter(TextScreen& screen, VideoAdapter& video, const TerminalCharset& charset);
  ~TerminalPresenter();
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  /// Brings the terminal up to date with the models; does nothing when they did not change.
  void present();
  /// The next present() repaints every cell (after a resize, or when a program has run).
  void repaintAll();

  /// Puts in curses' own screens the rows that the presenter sent and they do not show yet, as
  /// shown and unchanged. Before curses leaves the terminal (endwin): coming back, it draws
  /// them.
  void settleScreens();

  /// The terminal is too small for the screen and shows a message instead of it.
  bool showsTooSmall() const { return tooSmall_; }

  /// How PC colours reach the terminal.
  enum class ColorMode { none, eight, sixteen, direct };
  ColorMode colorMode() const { return colorMode_; }

 private:
  void presentText();
  void showTooSmall();
  void setUpColors();
  using ShownCells = std::array<Cell, TextScreen::rows * TextScreen::columns>;
  /// Scrolls rows 1-24 as the model did; true when curses does it (a terminal without a
  /// scrolling region, a curses without an output of its own to take the bytes), which then
  /// compares every one of those rows.
  bool scrollTerminal(const std::vector<int>& scrolls);
  // A row's cells that changed, columns first to last (from 0).
  struct Run {
    int row = 0;
    int first = 0;
    int last = 0;
  };
  /// Sends the runs of rows 1-24 to the terminal as curses would (row 25 is left to curses).
  void drawRows(std::span<const Run> runs);
  void scrollShownCells(int lines);
  void placeCursor();
  /// Sends the bytes of a capability before the next update's own.
  void send(const char* bytes);

  // How curses is given each code page 437 byte: a character of the locale, or one of the
  // line-drawing set (shown with A_ALTCHARSET).
  struct Glyph {
    wchar_t character = L'?';
    bool lineDrawing = false;
    bool alternate = false;  ///< its bytes are of the terminal's line-drawing set
    std::uint8_t length = 0;
    char bytes[6] = {};  ///< what the terminal is sent for it
  };
  std::array<Glyph, 256> glyphs_{};
  // How each PC attribute is shown, worked out once: curses' attributes and colour pair, and
  // whether a blank in it is what a scroll leaves in curses' screens (scrolledInBlank_ in the
  // screens' background).
  struct AttributeLook {
    std::uint32_t attributes = 0;
    int pair = 0;
    bool blankAsScrolledIn = false;
  };
  std::array<AttributeLook, 256> attributeLooks_{};
  wchar_t scrolledInBlank_ = L' ';

  // What the terminal scrolls rows 1-24 with: a scrolling region, the cursor placed in it,
  // then index (up by one) or reverse index (down by one), or their forms with a count. All
  // null where it lacks them.
  struct ScrollCapabilities {
    const char* region = nullptr;
    const char* address = nullptr;  ///< of the cursor
    const char* up = nullptr;
    const char* upBy = nullptr;
    const char* down = nullptr;
    const char* downBy = nullptr;
  };
  static ScrollCapabilities scrollCapabilities();

  TextScreen& screen_;
  VideoAdapter& video_;
  bool utf8_;  ///< the terminal's character set is UTF-8
  // What puts a byte in the buffer that curses sends an update from; null where curses lacks
  // it, and then curses sends and scrolls everything itself.
  int (*cursesOutput_)(int) = nullptr;
  ScrollCapabilities scrolls_;
  const char* cursorAddress_;   ///< cup, which every terminal used has (TerminalSession)
  const char* carriageReturn_;  ///< cr, or null
  const char* cursorHome_;      ///< home, or null
  // The bytes of a scroll that do not depend on its size, made for a terminal of `lines` rows.
  struct ScrollBytes {
    int lines = 0;
    std::string rowsOnly;     ///< the scrolling region over rows 1-24
    std::string wholeScreen;  ///< the whole screen as the region
    std::string toFoot;       ///< the cursor to row 24
    std::string toHead;       ///< the cursor to row 1
  };
  ScrollBytes scrollBytes_;
  ColorMode colorMode_ = ColorMode::none;
  bool scrolledInBlanksShown_ = false;  ///< the terminal shows a scrolled-in row as curses does
  bool repaint_ = true;
  bool inGraphics_ = false;
  bool tooSmall_ = false;
  std::uint64_t shownVersion_ = 0;
  std::uint64_t shownVideoVersion_ = 0;
  int shownBells_ = 0;
  bool shownCursorVisible_ = false;
  int shownCursorShape_ = -1;
  int shownLines_ = 0;
  int shownColumns_ = 0;
  // Rows 1-24 (bit 0 row 1) that the terminal shows otherwise than curses' three screens hold
  // them, since the presenter scrolled or sent them (settleScreens).
  static constexpr std::uint32_t allTextRows = (std::uint32_t{1} << TextScreen::textRows) - 1;
  std::uint32_t rowsBehind_ = 0;
  // The cells as curses holds them since the last present, so that only the cells that
  // changed are handed to curses again.
  ShownCells shownCells_{};
};

}  // namespace qv
