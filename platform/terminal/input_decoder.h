#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/keyboard.h"
#include "platform/terminal/terminal_charset.h"

namespace qv {

/// One mouse report as the terminal sent it, in cells counted from 1. The position may lie
/// outside the PC's 80 x 25 screen when the terminal is larger.
struct MouseReport {
  /// A wheel notch is a report of its own: wheelUp turns the wheel away from the user.
  enum class Action { press, release, move, wheelUp, wheelDown };
  Action action = Action::press;
  /// The button in the PC's bits (1 left, 2 right); 4 for the middle button; 0 for a release
  /// in the X10 encoding, which does not say which button went up.
  int button = 0;
  int column = 1;
  int row = 1;
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

using InputEvent = std::variant<Key, MouseReport>;

/// The mouse as the reports taken so far leave it: the pointer's cell (from 1) and the
/// buttons pressed and not yet released (bit 0 left, bit 1 right).
struct MouseState {
  int column = 1;
  int row = 1;
  int buttons = 0;
  friend bool operator==(const MouseState&, const MouseState&) = default;
};

/// Moves the mouse state on by one report, as the PC's driver would see it; false when the
/// state did not change. A press outside the 80 x 25 screen is no press,
/// and the pointer keeps its last cell inside the screen; a release always lets the button
/// go, so that no button stays down. The middle button is not one of the PC's two, and the
/// wheel moves neither buttons nor pointer.
bool applyMouseReport(MouseState& state, const MouseReport& report);

/// Turns the bytes a terminal sends into PC keys and mouse reports. It knows the sequences of
/// xterm, tmux, screen, rxvt and the Linux console (cursor and editing keys with their Shift,
/// Ctrl and Alt forms, F1-F12, the keypad), the SGR and X10 mouse encodings and bracketed
/// paste. Every key the terminal reports becomes one key: its PC code where the PC keyboard
/// had one, `keys::unknown` otherwise; a sequence is never taken apart into characters.
/// Pasted text comes out as keys marked `pasted`. No terminal library is involved, so the
/// decoder can be fed any bytes.
class InputDecoder {
 public:
  /// `sequences`: the key sequences of this terminal's description, which take precedence
  /// over the built-in meaning of the same bytes. `typed`: what the bytes 128-255 stand for
  /// on a terminal whose character set is not UTF-8 (one byte a character); without it they
  /// are read as UTF-8.
  explicit InputDecoder(std::vector<std::pair<std::string, Key>> sequences = {},
                        std::optional<TypedCharacters> typed = std::nullopt);

  /// Decodes the bytes; what they complete is appended to `events`. The start of a sequence
  /// at the end is held until more bytes come or `timeOut` is called.
  void feed(std::string_view bytes);
  /// True when bytes are held that more bytes may complete (a lone Escape, for one).
  bool waiting() const { return !held_.empty(); }
  /// Nothing more came within the Escape delay: what is held is decided now (a lone Escape is
  /// the Escape key, Escape and a "[" is Alt+[). Inside a paste the delay does not apply: the
  /// rest of its end marker may come much later (over a slow link), so a piece of it is kept.
  void timeOut();
  /// True between the start marker of a paste and its end (or `endPaste`).
  bool inPaste() const { return inPaste_; }
  /// Nothing came for a long while inside a paste: its end marker was lost. The paste ends as
  /// if it had come, and what it held (a piece of the end marker) is dropped.
  void endPaste();

  std::deque<InputEvent> events;

  /// Pasted characters kept from one paste; the rest of a longer paste is dropped (no prompt
  /// takes more, and the command loop ignores pastes).
  static constexpr std::size_t maxPastedKeys = 4096;
  /// Bytes a sequence may have before it counts as garbage.
  static constexpr std::size_t maxSequence = 64;

 private:
  enum class Parse { done, incomplete };
  Parse decodeOne(std::size_t& at, bool final);
  Parse decodeEscape(std::size_t& at, bool final);
  Parse decodeCsi(std::size_t& at, std::size_t start, bool alt, bool final);
  Parse decodeSs3(std::size_t& at, std::size_t start, bool alt, bool final);
  Parse decodeText(std::size_t& at, bool final, bool pasted);
  void decodePaste(std::size_t& at);
  Parse wheelReport(int code, int column, int row);
  bool lookUp(std::string_view sequence);
  void emitKey(Key key, bool pasted = false);
  void decode(bool final);
  void swallowSequence(std::size_t& at);

  std::vector<std::pair<std::string, Key>> sequences_;
  std::optional<TypedCharacters> typed_;
  std::string held_;
  bool inPaste_ = false;
  bool swallowingSequence_ = false;  ///< in the rest of a sequence too long to be one
  std::size_t pastedKeys_ = 0;
};

}  // namespace qv
