#include "platform/terminal/terminal_input.h"

#include <curses.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/text_screen.h"

namespace qv {

namespace {

// Codes for sequences this terminal's description lacks, well away from those curses hands
// out for its own extended capabilities.
constexpr int firstOwnCode = 0x2000;

struct NamedKey {
  const char* capability;
  Key key;
};

// Keys whose curses codes are assigned at run time, by the terminal description's name.
constexpr NamedKey runtimeCapabilities[] = {
    {"kPRV5", keys::ctrlPageUp},
    {"kNXT5", keys::ctrlPageDown},
    {"kHOM5", keys::ctrlHome},
    {"kEND5", keys::ctrlEnd},
};

struct KnownSequence {
  const char* bytes;
  Key key;
};

// What xterm, tmux, rxvt and the Linux console send, for terminals whose description lacks
// some of them (screen has no Ctrl forms; a pane's TERM may not match what tmux sends).
constexpr KnownSequence knownSequences[] = {
    {"\033[5;5~", keys::ctrlPageUp},
    {"\033[6;5~", keys::ctrlPageDown},
    {"\033[1;5H", keys::ctrlHome},
    {"\033[1;5F", keys::ctrlEnd},
    {"\033[5^", keys::ctrlPageUp},
    {"\033[6^", keys::ctrlPageDown},
    {"\033[7^", keys::ctrlHome},
    {"\033[8^", keys::ctrlEnd},
    {"\033[1;5~", keys::ctrlHome},
    {"\033[4;5~", keys::ctrlEnd},
    {"\033[A", keys::up},
    {"\033OA", keys::up},
    {"\033[B", keys::down},
    {"\033OB", keys::down},
    {"\033[C", keys::right},
    {"\033OC", keys::right},
    {"\033[D", keys::left},
    {"\033OD", keys::left},
    {"\033[H", keys::home},
    {"\033OH", keys::home},
    {"\033[1~", keys::home},
    {"\033[7~", keys::home},
    {"\033[F", keys::end},
    {"\033OF", keys::end},
    {"\033[4~", keys::end},
    {"\033[8~", keys::end},
    {"\033[5~", keys::pageUp},
    {"\033[6~", keys::pageDown},
    {"\033[2~", keys::insert},
    {"\033[3~", keys::del},
};

bool isLetter(wint_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

TerminalInput::TerminalInput(TerminalPresenter& presenter) : presenter_(presenter) {
  codes_ = {
      {KEY_UP, keys::up},
      {KEY_DOWN, keys::down},
      {KEY_LEFT, keys::left},
      {KEY_RIGHT, keys::right},
      {KEY_PPAGE, keys::pageUp},
      {KEY_NPAGE, keys::pageDown},
      {KEY_HOME, keys::home},
      {KEY_END, keys::end},
      {KEY_FIND, keys::home},
      {KEY_SELECT, keys::end},
      {KEY_A1, keys::home},
      {KEY_A3, keys::pageUp},
      {KEY_C1, keys::end},
      {KEY_C3, keys::pageDown},
      {KEY_IC, keys::insert},
      {KEY_DC, keys::del},
      {KEY_BACKSPACE, keys::backspace},
      {KEY_ENTER, keys::enter},
  };
  learnSequences();
}

void TerminalInput::learnSequences() {
  for (const NamedKey& named : runtimeCapabilities) {
    const char* bytes = ::tigetstr(named.capability);
    if (!bytes || bytes == reinterpret_cast<const char*>(-1)) continue;
    const int code = ::key_defined(bytes);
    if (code > 0) codes_.emplace(code, named.key);
  }
  int nextCode = firstOwnCode;
  for (const KnownSequence& known : knownSequences) {
    const int code = ::key_defined(known.bytes);
    if (code > 0) {
      codes_.emplace(code, known.key);  // a code that means something else already stays so
    } else if (code == 0 && ::define_key(known.bytes, nextCode) == OK) {
      codes_.emplace(nextCode++, known.key);
    }
  }
}

void TerminalInput::pump(int waitMilliseconds) {
  presenter_.present();
  ::wtimeout(stdscr, waitMilliseconds);
  wint_t character = 0;
  int result = ::wget_wch(stdscr, &character);
  ::wtimeout(stdscr, 0);
  while (result != ERR) {
    if (result == KEY_CODE_YES)
      decodeCode(static_cast<int>(character));
    else
      decodeCharacter(character);
    result = ::wget_wch(stdscr, &character);
  }
}

std::optional<Key> TerminalInput::takeKey() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalInput::decodeCharacter(wint_t character) {
  if (character == 27) {
    // curses has waited the Escape delay for a key sequence; whatever came with the Escape
    // and is not a known sequence is an Alt key.
    wint_t next = 0;
    const int result = ::wget_wch(stdscr, &next);
    if (result == OK && isLetter(next)) {
      keys_.push_back(extendedKey(altScanCode(static_cast<char>(next))));
      return;
    }
    keys_.push_back(keys::escape);
    if (result == OK) decodeCharacter(next);
    if (result == KEY_CODE_YES) decodeCode(static_cast<int>(next));
    return;
  }
  if (character == 127) {
    keys_.push_back(keys::backspace);  // what most terminals send for Backspace
    return;
  }
  const std::uint8_t byte = unicodeToCp437(static_cast<char32_t>(character));
  if (byte != 0) keys_.push_back(charKey(static_cast<char>(byte)));
}

void TerminalInput::decodeCode(int code) {
  if (code == KEY_MOUSE) {
    decodeMouse();
  } else if (code == KEY_RESIZE) {
    presenter_.repaintAll();
  } else if (auto it = codes_.find(code); it != codes_.end()) {
    keys_.push_back(it->second);
  }
}

void TerminalInput::decodeMouse() {
  MEVENT event{};
  if (::getmouse(&event) != OK) return;
  mouse.column = std::clamp(event.x + 1, 1, TextScreen::columns);
  mouse.row = std::clamp(event.y + 1, 1, TextScreen::rows);
  if (event.bstate & BUTTON1_PRESSED) mouse.buttons |= 1;
  if (event.bstate & BUTTON1_RELEASED) mouse.buttons &= ~1;
  if (event.bstate & BUTTON3_PRESSED) mouse.buttons |= 2;
  if (event.bstate & BUTTON3_RELEASED) mouse.buttons &= ~2;
}

}  // namespace qv
