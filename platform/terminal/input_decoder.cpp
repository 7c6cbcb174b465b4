#include "platform/terminal/input_decoder.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"
#include "platform/text_screen.h"

namespace qv {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr std::string_view pasteEnd = "\033[201~";

// The PC's codes of a key with each modifier (Alt wins over Ctrl, Ctrl over Shift, as the
// BIOS has it); 0 where the PC keyboard gave nothing.
struct PcCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr PcCodes upCodes{72, 72, 141, 152};
constexpr PcCodes downCodes{80, 80, 145, 160};
constexpr PcCodes rightCodes{77, 77, 116, 157};
constexpr PcCodes leftCodes{75, 75, 115, 155};
constexpr PcCodes homeCodes{71, 71, 119, 151};
constexpr PcCodes endCodes{79, 79, 117, 159};
constexpr PcCodes pageUpCodes{73, 73, 132, 153};
constexpr PcCodes pageDownCodes{81, 81, 118, 161};
constexpr PcCodes insertCodes{82, 82, 146, 162};
constexpr PcCodes deleteCodes{83, 83, 147, 163};
constexpr PcCodes centreCodes{76, 76, 143, 0};  // keypad 5
constexpr PcCodes backTabCodes{15, 15, 148, 165};

constexpr PcCodes functionCodes(int n) {
  if (n == 11) return {133, 135, 137, 139};
  if (n == 12) return {134, 136, 138, 140};
  const auto i = static_cast<std::uint8_t>(n - 1);
  return {static_cast<std::uint8_t>(59 + i), static_cast<std::uint8_t>(84 + i),
          static_cast<std::uint8_t>(94 + i), static_cast<std::uint8_t>(104 + i)};
}

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Modifiers modifiersOf(int parameter, bool alt) {
  const int bits = std::max(0, parameter - 1);
  return Modifiers{(bits & 1) != 0, (bits & 4) != 0, alt || (bits & 2) != 0 || (bits & 8) != 0};
}

Key pcKey(const PcCodes& codes, Modifiers m) {
  const std::uint8_t code = m.alt     ? codes.alt
                            : m.ctrl  ? codes.ctrl
                            : m.shift ? codes.shift
                                      : codes.plain;
  return code ? extendedKey(code) : keys::unknown;
}

// Alt with a digit or a punctuation key (the shifted character gives the same code).
int altScanCodeOf(unsigned char c) {
  static constexpr std::string_view plain = "1234567890-=[];'`\\,./";
  static constexpr std::string_view shifted = "!@#$%^&*()_+{}:\"~|<>?";
  static constexpr std::uint8_t codes[] = {120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130,
                                           131, 26,  27,  39,  40,  41,  43,  51,  52,  53};
  std::size_t at = plain.find(static_cast<char>(c));
  if (at == std::string_view::npos) at = shifted.find(static_cast<char>(c));
  if (at == std::string_view::npos) return 0;
  return codes[at];
}

// The numbers of a parameter string "1;5" (sub-parameters after ":" are dropped); an empty
// field is 0.
std::vector<int> numbersOf(std::string_view text) {
  std::vector<int> numbers(1, 0);
  bool inSub = false;
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    } else if (c >= '0' && c <= '9' && !inSub) {
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 100000);
    }
  }
  return numbers;
}

// CSI number "~" (and rxvt's "^", "$", "@"): the editing and function keys.
const PcCodes* tildeKey(int number) {
  static constexpr PcCodes f[12] = {functionCodes(1),  functionCodes(2),  functionCodes(3),
                                    functionCodes(4),  functionCodes(5),  functionCodes(6),
                                    functionCodes(7),  functionCodes(8),  functionCodes(9),
                                    functionCodes(10), functionCodes(11), functionCodes(12)};
  switch (number) {
    case 1:
    case 7:
      return &homeCodes;
    case 2:
      return &insertCodes;
    case 3:
      return &deleteCodes;
    case 4:
    case 8:
      return &endCodes;
    case 5:
      return &pageUpCodes;
    case 6:
      return &pageDownCodes;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return &f[number - 11];
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return &f[number - 12];
    case 23:
    case 24:
      return &f[number - 13];
    default:
      return nullptr;
  }
}

// The keys that end in a letter: cursor keys, Home, End, keypad 5, F1-F4, Shift+Tab.
const PcCodes* letterKey(unsigned char final) {
  static constexpr PcCodes f[4] = {functionCodes(1), functionCodes(2), functionCodes(3),
                                   functionCodes(4)};
  switch (final) {
    case 'A':
      return &upCodes;
    case 'B':
      return &downCodes;
    case 'C':
      return &rightCodes;
    case 'D':
      return &leftCodes;
    case 'H':
      return &homeCodes;
    case 'F':
      return &endCodes;
    case 'E':
    case 'G':
      return &centreCodes;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return &f[final - 'P'];
    case 'Z':
      return &backTabCodes;
    default:
      return nullptr;
  }
}

// rxvt's cursor keys in lower case: Shift after CSI, Ctrl after SS3.
const PcCodes* lowerCursorKey(unsigned char final) {
  switch (final) {
    case 'a':
      return &upCodes;
    case 'b':
      return &downCodes;
    case 'c':
      return &rightCodes;
    case 'd':
      return &leftCodes;
    default:
      return nullptr;
  }
}

// The keypad in application mode (SS3 and a letter): the character the key shows.
char keypadCharacter(unsigned char final) {
  if (final >= 'p' && final <= 'y') return static_cast<char>('0' + (final - 'p'));
  switch (final) {
    case 'M':
      return '\r';
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    default:
      return 0;
  }
}

// CSI code;modifiers u: a key of the "fixterms" form.
Key unicodeKey(int code, Modifiers m) {
  if (code == 9) return m.shift ? pcKey(backTabCodes, m) : m.alt ? extendedKey(165) : charKey('\t');
  if (code == 13) return m.alt ? extendedKey(28) : keys::enter;
  if (code == 27) return m.alt ? extendedKey(1) : keys::escape;
  if (code == 127 || code == 8) return m.alt ? extendedKey(14) : keys::backspace;
  if (code > 0 && code < 127) {
    const auto c = static_cast<unsigned char>(code);
    if (m.alt) {
      if (isAsciiLetter(static_cast<char>(c)))
        return extendedKey(altScanCode(static_cast<char>(c)));
      if (const int scan = altScanCodeOf(c)) return extendedKey(scan);
      return keys::unknown;
    }
    if (m.ctrl && isAsciiLetter(static_cast<char>(c))) return charKey(static_cast<char>(c & 0x1F));
    if (m.ctrl) return keys::unknown;
    return charKey(m.shift ? upperAscii(static_cast<char>(c)) : static_cast<char>(c));
  }
  if (m.alt || m.ctrl) return keys::unknown;
  const std::uint8_t byte = unicodeToCp437(static_cast<char32_t>(code));
  return byte ? charKey(static_cast<char>(byte)) : keys::unknown;
}

}  // namespace

InputDecoder::InputDecoder(std::vector<std::pair<std::string, Key>> sequences,
                           std::optional<TypedCharacters> typed)
    : sequences_(std::move(sequences)), typed_(typed) {
  // Only sequences that start with Escape can be told from typed characters.
  std::erase_if(sequences_, [](const auto& entry) {
    return entry.first.size() < 2 || static_cast<unsigned char>(entry.first[0]) != escape;
  });
}

void InputDecoder::feed(std::string_view bytes) {
  held_.append(bytes);
  decode(false);
}

void InputDecoder::timeOut() {
  if (inPaste_) return;
  decode(true);
  swallowingSequence_ = false;
}

void InputDecoder::endPaste() {
  if (!inPaste_) return;
  held_.clear();
  inPaste_ = false;
}

void InputDecoder::swallowSequence(std::size_t& at) {
  while (swallowingSequence_ && at < held_.size()) {
    const auto byte = static_cast<unsigned char>(held_[at]);
    if (byte >= 0x20 && byte <= 0x3F) {
      ++at;
      continue;
    }
    if (byte >= 0x40 && byte <= 0x7E) ++at;  // the final byte ends it; anything else is read afresh
    swallowingSequence_ = false;
  }
}

void InputDecoder::decode(bool final) {
  std::size_t at = 0;
  swallowSequence(at);
  while (at < held_.size()) {
    if (inPaste_) {
      decodePaste(at);
      if (inPaste_) break;
      continue;
    }
    const std::size_t before = at;
    if (decodeOne(at, final) == Parse::incomplete) {
      at = before;
      break;
    }
  }
  held_.erase(0, at);
}

bool InputDecoder::lookUp(std::string_view sequence) {
  for (const auto& [bytes, key] : sequences_) {
    if (bytes == sequence) {
      emitKey(key);
      return true;
    }
  }
  return false;
}

void InputDecoder::emitKey(Key key, bool pasted) {
  if (pasted) {
    if (pastedKeys_ >= maxPastedKeys) return;
    ++pastedKeys_;
    key.pasted = true;
  }
  events.push_back(key);
}

InputDecoder::Parse InputDecoder::decodeOne(std::size_t& at, bool final) {
  if (static_cast<unsigned char>(held_[at]) == escape) return decodeEscape(at, final);
  return decodeText(at, final, false);
}

InputDecoder::Parse InputDecoder::decodeText(std::size_t& at, bool final, bool pasted) {
  const auto lead = static_cast<unsigned char>(held_[at]);
  if (lead < 0x80) {
    ++at;
    if (pasted)
      emitKey(charKey(static_cast<char>(lead)), true);
    else if (lead == 0x7F)
      emitKey(keys::backspace);  // what most terminals send for Backspace
    else if (lead == 0)
      emitKey(extendedKey(3));  // Ctrl+2 (Ctrl+Space, Ctrl+@)
    else
      emitKey(charKey(static_cast<char>(lead)));
    return Parse::done;
  }
  std::uint8_t byte = 0;
  if (typed_) {  // a character of the terminal's own set, one byte
    ++at;
    byte = (*typed_)[lead - 0x80];
  } else {
    const Utf8Character c = decodeUtf8(std::string_view(held_).substr(at));
    switch (c.kind) {
      case Utf8Character::Kind::invalid:  // not a character: its first byte is dropped
        ++at;
        return Parse::done;
      case Utf8Character::Kind::truncated:  // the rest may come with the next read
        if (!final) return Parse::incomplete;
        at = held_.size();
        return Parse::done;
      case Utf8Character::Kind::valid:
        break;
    }
    at += c.length;
    byte = unicodeToCp437(c.codePoint);
  }
  if (byte)
    emitKey(charKey(static_cast<char>(byte)), pasted);
  else if (!pasted)
    emitKey(keys::unknown);
  return Parse::done;
}

void InputDecoder::decodePaste(std::size_t& at) {
  const std::size_t endAt = held_.find(pasteEnd, at);
  std::size_t stop = endAt == std::string::npos ? held_.size() : endAt;
  if (endAt == std::string::npos) {
    // Keep what may be the start of the end marker, however long its rest takes.
    const std::size_t most = std::min(pasteEnd.size() - 1, held_.size() - at);
    for (std::size_t k = most; k > 0; --k) {
      if (held_.compare(held_.size() - k, k, pasteEnd.substr(0, k)) == 0) {
        stop = held_.size() - k;
        break;
      }
    }
  }
  while (at < stop) {
    const std::size_t before = at;
    if (decodeText(at, endAt != std::string::npos, true) == Parse::incomplete) {
      at = before;
      return;
    }
  }
  if (endAt != std::string::npos) {
    at = endAt + pasteEnd.size();
    inPaste_ = false;
  }
}

InputDecoder::Parse InputDecoder::decodeEscape(std::size_t& at, bool final) {
  const std::size_t n = held_.size();
  if (at + 1 >= n) {
    if (!final) return Parse::incomplete;
    ++at;
    emitKey(keys::escape);
    return Parse::done;
  }
  const auto next = static_cast<unsigned char>(held_[at + 1]);
  if (next == '[') return decodeCsi(at, at + 2, false, final);
  if (next == 'O') return decodeSs3(at, at + 2, false, final);
  if (next == escape) {
    // Alt with a key that sends a sequence (rxvt), else Escape pressed twice.
    if (at + 2 >= n) {
      if (!final) return Parse::incomplete;
      at = n;
      emitKey(extendedKey(1));  // Alt+Esc
      return Parse::done;
    }
    const auto third = static_cast<unsigned char>(held_[at + 2]);
    if (third == '[') return decodeCsi(at, at + 3, true, final);
    if (third == 'O') return decodeSs3(at, at + 3, true, final);
    ++at;
    emitKey(keys::escape);
    return Parse::done;
  }
  // A sequence of this terminal's description of another shape (the Linux console's
  // Shift+Tab is Escape and Tab).
  for (const auto& [bytes, key] : sequences_) {
    if (bytes[1] == '[' || bytes[1] == 'O') continue;
    if (held_.compare(at, bytes.size(), bytes) == 0) {
      at += bytes.size();
      emitKey(key);
      return Parse::done;
    }
    if (!final && n - at < bytes.size() && bytes.compare(0, n - at, held_, at, n - at) == 0)
      return Parse::incomplete;
  }
  // Alt and a character.
  if (next < 0x80) {
    at += 2;
    if (isAsciiLetter(static_cast<char>(next)))
      emitKey(extendedKey(altScanCode(static_cast<char>(next))));
    else if (const int scan = altScanCodeOf(next))
      emitKey(extendedKey(scan));
    else if (next == '\r')
      emitKey(extendedKey(28));
    else if (next == 0x7F || next == '\b')
      emitKey(extendedKey(14));
    else if (next == '\t')
      emitKey(extendedKey(165));
    else
      emitKey(keys::unknown);
    return Parse::done;
  }
  // Alt with a character beyond ASCII: no PC key.
  if (typed_) {
    at += 2;
    emitKey(keys::unknown);
    return Parse::done;
  }
  const Utf8Character c = decodeUtf8(std::string_view(held_).substr(at + 1));
  if (c.kind == Utf8Character::Kind::truncated && !final) return Parse::incomplete;
  at = c.kind == Utf8Character::Kind::truncated ? n : at + 1 + c.length;
  emitKey(keys::unknown);
  return Parse::done;
}

InputDecoder::Parse InputDecoder::decodeCsi(std::size_t& at, std::size_t start, bool alt,
                                            bool final) {
  const std::size_t n = held_.size();
  const std::size_t introducer = start - 2;  // the Escape of "ESC ["
  if (start >= n) {
    if (!final) return Parse::incomplete;
    at = n;
    emitKey(alt ? keys::unknown : extendedKey(26));  // Alt+[
    return Parse::done;
  }
  const auto first = static_cast<unsigned char>(held_[start]);
  if (first == '[') {  // the Linux console's F1-F5: ESC [ [ A to E
    if (start + 1 >= n) {
      if (!final) return Parse::incomplete;
      at = n;
      emitKey(keys::unknown);
      return Parse::done;
    }
    const auto key = static_cast<unsigned char>(held_[start + 1]);
    at = start + 2;
    if (key >= 'A' && key <= 'E')
      emitKey(pcKey(functionCodes(key - 'A' + 1), Modifiers{false, false, alt}));
    else
      emitKey(keys::unknown);
    return Parse::done;
  }
  if (first == 'M' && !alt) {  // an X10 mouse report: ESC [ M and three bytes
    if (start + 4 > n) {
      if (!final) return Parse::incomplete;
      at = n;
      return Parse::done;
    }
    const int code = static_cast<unsigned char>(held_[start + 1]) - 32;
    const int column = static_cast<unsigned char>(held_[start + 2]) - 32;
    const int row = static_cast<unsigned char>(held_[start + 3]) - 32;
    at = start + 4;
    if (code < 0 || (code & 128)) return Parse::done;  // extra buttons
    if (code & 64) return wheelReport(code, column, row);
    MouseReport report{MouseReport::Action::press, 0, column, row};
    const int low = code & 3;
    if (code & 32) {
      report.action = MouseReport::Action::move;
    } else if (low == 3) {
      report.action = MouseReport::Action::release;  // which button, X10 does not say
    } else {
      report.button = low == 0 ? 1 : low == 2 ? 2 : 4;
    }
    events.push_back(report);
    return Parse::done;
  }

  // Parameters, intermediate bytes and the final byte.
  std::size_t q = start;
  while (q < n && held_[q] >= 0x30 && held_[q] <= 0x3F)
    ++q;
  const std::size_t parametersEnd = q;
  const bool rxvtShift = q < n && held_[q] == '$';  // rxvt's Shift forms end in "$"
  if (!rxvtShift) {
    while (q < n && held_[q] >= 0x20 && held_[q] <= 0x2F)
      ++q;
  }
  if (q - introducer >= maxSequence) {
    // Garbage: one unknown key, and the rest of the sequence, however it is split into reads,
    // is swallowed up to its final byte.
    at = q;
    emitKey(keys::unknown);
    swallowingSequence_ = true;
    swallowSequence(at);
    return Parse::done;
  }
  if (q >= n) {
    if (!final) return Parse::incomplete;
    at = q;
    emitKey(keys::unknown);
    return Parse::done;
  }
  const auto last = static_cast<unsigned char>(held_[q]);
  if (!rxvtShift && (last < 0x40 || last > 0x7E)) {
    // Not a sequence after all: what came so far is one unknown key, the byte that broke it
    // is read afresh.
    at = q;
    emitKey(keys::unknown);
    return Parse::done;
  }
  at = q + 1;
  if (!alt && lookUp(std::string_view(held_.data() + introducer, at - introducer)))
    return Parse::done;
  const std::string_view parameters(held_.data() + start, parametersEnd - start);
  const bool intermediates = parametersEnd != q && !rxvtShift;

  if (!parameters.empty() && parameters[0] == '<' && (last == 'M' || last == 'm') &&
      !intermediates && !alt) {
    // An SGR mouse report: ESC [ < code ; column ; row, M for a press, m for a release.
    const std::vector<int> numbers = numbersOf(parameters.substr(1));
    if (numbers.size() < 3) return Parse::done;
    const int code = numbers[0];
    if (code & 128) return Parse::done;  // extra buttons
    if (code & 64) return last == 'M' ? wheelReport(code, numbers[1], numbers[2]) : Parse::done;
    const int low = code & 3;
    MouseReport report{MouseReport::Action::press,
                       low == 0   ? 1
                       : low == 2 ? 2
                       : low == 1 ? 4
                                  : 0,
                       numbers[1], numbers[2]};
    if (code & 32)
      report.action = MouseReport::Action::move;
    else if (last == 'm' || low == 3)
      report.action = MouseReport::Action::release;
    events.push_back(report);
    return Parse::done;
  }
  if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) {
    return Parse::done;  // a private reply (a report the terminal was asked for), not a key
  }
  if (last == '~' && !intermediates && parameters == "200") {
    inPaste_ = true;
    pastedKeys_ = 0;
    return Parse::done;
  }
  if (last == '~' && !intermediates && parameters == "201") return Parse::done;
  if ((last == 'I' || last == 'O') && parameters.empty()) return Parse::done;  // focus reports
  if (intermediates) {
    emitKey(keys::unknown);
    return Parse::done;
  }

  const std::vector<int> numbers = numbersOf(parameters);
  const int number = numbers[0] ? numbers[0] : 1;
  const Modifiers m = modifiersOf(numbers.size() > 1 ? numbers[1] : 1, alt);
  const PcCodes* codes = nullptr;
  Modifiers extra = m;
  switch (last) {
    case '~':
      codes = tildeKey(number);
      break;
    case '^':
      codes = tildeKey(number);
      extra.ctrl = true;
      break;
    case '$':
      codes = tildeKey(number);
      extra.shift = true;
      break;
    case '@':
      codes = tildeKey(number);
      extra.ctrl = extra.shift = true;
      break;
    case 'u':
      emitKey(unicodeKey(numbers[0], m));
      return Parse::done;
    default:
      if ((codes = lowerCursorKey(last))) {
        extra.shift = true;
      } else {
        codes = letterKey(last);
      }
  }
  emitKey(codes ? pcKey(*codes, extra) : keys::unknown);
  return Parse::done;
}

InputDecoder::Parse InputDecoder::decodeSs3(std::size_t& at, std::size_t start, bool alt,
                                            bool final) {
  const std::size_t n = held_.size();
  const std::size_t introducer = start - 2;
  if (start >= n) {
    if (!final) return Parse::incomplete;
    at = n;
    emitKey(alt ? keys::unknown : extendedKey(altScanCode('O')));  // Alt+O
    return Parse::done;
  }
  std::size_t q = start;
  while (q < n && held_[q] >= '0' && held_[q] <= '9')  // an old form of the modifiers
    ++q;
  if (q >= n) {
    if (!final) return Parse::incomplete;
    at = n;
    emitKey(keys::unknown);
    return Parse::done;
  }
  const auto last = static_cast<unsigned char>(held_[q]);
  if (last < 0x40 || last > 0x7E) {
    at = q;
    emitKey(keys::unknown);
    return Parse::done;
  }
  at = q + 1;
  if (!alt && lookUp(std::string_view(held_.data() + introducer, at - introducer)))
    return Parse::done;
  const std::vector<int> numbers = numbersOf(std::string_view(held_.data() + start, q - start));
  Modifiers m = modifiersOf(q > start ? numbers[0] : 1, alt);
  if (const PcCodes* codes = letterKey(last)) {
    emitKey(pcKey(*codes, m));
  } else if (const PcCodes* ctrlCodes = lowerCursorKey(last)) {
    m.ctrl = true;
    emitKey(pcKey(*ctrlCodes, m));
  } else if (const char c = keypadCharacter(last)) {
    emitKey(charKey(c));
  } else {
    emitKey(keys::unknown);
  }
  return Parse::done;
}

// Buttons 4 and 5 (codes 64 and 65, with the modifier and motion bits) are the wheel turned
// away from and towards the user; 6 and 7, the sideways wheel, mean nothing here.
InputDecoder::Parse InputDecoder::wheelReport(int code, int column, int row) {
  if ((code & 32) || (code & 3) > 1) return Parse::done;
  const auto action = (code & 1) ? MouseReport::Action::wheelDown : MouseReport::Action::wheelUp;
  events.push_back(MouseReport{action, 0, column, row});
  return Parse::done;
}

bool applyMouseReport(MouseState& state, const MouseReport& report) {
  const bool inside = report.column >= 1 && report.column <= TextScreen::columns &&
                      report.row >= 1 && report.row <= TextScreen::rows;
  const MouseState before = state;
  switch (report.action) {
    case MouseReport::Action::press:
      if (!inside || (report.button != 1 && report.button != 2)) return false;
      state.buttons |= report.button;
      break;
    case MouseReport::Action::release:
      if (report.button == 4) return false;
      state.buttons &= report.button == 0 ? 0 : ~report.button;
      break;
    case MouseReport::Action::move:
      break;
    case MouseReport::Action::wheelUp:
    case MouseReport::Action::wheelDown:
      return false;
  }
  if (inside) {
    state.column = report.column;
    state.row = report.row;
  }
  return state != before;
}

}  // namespace qv
