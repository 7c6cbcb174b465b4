#include "document/text_repair.h"
#include "document/backup_replace.h"
#include "document/file_names.h"
#include "document/saving.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/text/ascii_case.h"
#include "platform/text/byte_scan.h"
#include "platform/text/cp437.h"
#include "platform/text/line_rules.h"
#include "platform/text/sequential_lines.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

constexpr std::size_t readBlockSize = 1 << 16;
constexpr std::size_t writeBlockSize = 1 << 18;
constexpr auto widest = static_cast<std::int32_t>(longestLine);
constexpr int paragraphColumn = 5;
constexpr std::size_t paragraphWidth = TextScreen::columns - paragraphColumn + 1;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a file in blocks, handing each to `use`.
void readBlocks(Program& p, Handle file, const std::function<void(std::string_view)>& use) {
  std::vector<std::uint8_t> block(readBlockSize);
  for (;;) {
    const std::size_t got = p.files.read(file, block);
    if (got == 0) return;
    use(std::string_view(reinterpret_cast<const char*>(block.data()), got));
  }
}

TextEncoding encodingOf(Program& p, const std::string& name) {
  EncodingCheck check;
  const Handle file = p.files.openBinary(name);
  readBlocks(p, file, [&](std::string_view block) { check.feed(block); });
  p.files.close(file);
  return check.result();
}

// Writes a row of the offer's paragraph from column 5; a text too long for the row goes on
// in the next one, broken at a blank where there is one.
void printParagraphRow(Program& p, std::string_view text) {
  for (;;) {
    std::size_t take = text.size();
    if (take > paragraphWidth) {
      const std::size_t blank = text.rfind(' ', paragraphWidth);
      take = blank != std::string_view::npos && blank > 0 ? blank : paragraphWidth;
    }
    p.screen.locate(p.screen.row(), paragraphColumn);
    p.screen.print(text.substr(0, take));
    p.screen.newLine();
    text.remove_prefix(take);
    if (text.empty()) return;
    if (text.front() == ' ') text.remove_prefix(1);
  }
}

// Asks a number question on `row` until the answer is a number that `fits`; an empty answer
// gives the default. `label` stands in front of the prompt, which askLine ends with "? ".
std::int32_t askNumber(Program& p, int row, std::string_view label, std::string_view prompt,
                       std::int32_t defaultValue, const std::function<bool(std::int32_t)>& fits) {
  for (;;) {
    p.screen.locate(row, 1);
    p.screen.print(std::string(TextScreen::columns, ' '));  // an answer that did not fit
    p.screen.locate(row, 1);
    p.screen.print(label);
    const std::string answer = askLine(p, prompt);
    const std::optional<std::int32_t> value =
        answer.empty() ? std::optional<std::int32_t>(defaultValue) : answerNumber(answer);
    if (value && fits(*value)) return *value;
    soundBell(p);
  }
}

RepairSettings askSettings(Program& p) {
  RepairSettings s;
  s.tabWidth = askNumber(p, 1, "", "Number of spaces to replace a TAB character with (default=3)",
                         3, [](std::int32_t t) { return t >= 0; });
  // Every line width is at most the longest line, and the margin must leave room for text.
  s.leftMargin = askNumber(p, 2, "", "Number of spaces in left margin (default=0)", 0,
                           [](std::int32_t m) { return m >= 0 && m < widest; });
  const std::int32_t defaultRight = std::max(s.leftMargin, 1);
  // A number shown on the screen has a leading blank when it is not negative.
  const std::int32_t right = askNumber(
      p, 3, "Number of spaces in right margin (default= " + std::to_string(defaultRight) + ")", "",
      defaultRight, [&](std::int32_t r) {
        return r >= 0 && r < TextScreen::columns &&
               std::min(TextScreen::columns - r, widest) > s.leftMargin;
      });
  s.lineWidth = std::min(TextScreen::columns - right, widest);
  return s;
}

// The offer: true when the user lets the file be rewritten.
bool offerRepair(Program& p, const std::string& backup, bool convert) {
  printParagraphRow(p, "Possible modifications include removing control characters, shortening");
  printParagraphRow(p, "lines to a maximum of " + std::to_string(longestLine) +
                           " characters, and converting tab characters to");
  printParagraphRow(p, "a string of spaces. Quorvane Generator can make these modifications and");
  printParagraphRow(p, "save your original text file as " + backup + ".");
  if (convert)
    printParagraphRow(
        p, "The UTF-8 text is converted to code page 437, with \"?\" for what it lacks.");
  p.screen.newLine();
  return askYesNo(p, "Do you want Quorvane Generator to do this");
}

// The bell and the head of an offer: "ATTENTION" and the two rows that say why.
void showAttentionHead(Program& p, const std::string& why, const std::string& more) {
  soundBell(p);
  p.screen.clearTextArea();
  for (int i = 0; i < 3; ++i)
    p.screen.newLine();
  printCentred(p, "ATTENTION");
  p.screen.newLine();
  printCentred(p, why);
  printCentred(p, more);
  p.screen.newLine();
}

// The bell and the head of the offer.
void showAttention(Program& p, const std::string& name) {
  showAttentionHead(p, "The file " + name + " needs to be modified",
                    "for Quorvane Generator to load it.");
}

// A text file named BASE.BAK would be its own backup: renaming it would change nothing, and
// writing the repaired text would replace the original. Another name is asked for.
[[noreturn]] void refuseOwnBackup(Program& p, const std::string& name, const std::string& backup) {
  showAttention(p, name);
  printCentred(p, "Quorvane Generator keeps the original of a file it modifies as " + backup + ",");
  printCentred(p, "which is the name of this file itself. Rename the file to load it.");
  p.screen.newLine();
  throw ResumeAt{Step::askTextFileName};
}

// A text file that is a symbolic link is rewritten through it only when it leads to a file
// inside the current directory (linkRefusal). Otherwise nothing is written: the conversion
// alone is only an offer, and the file opens as it is; a file that must be repaired to be
// loaded is not, and another name is asked for.
bool refuseLinkedText(Program& p, const std::string& name, const std::string& shown,
                      bool onlyEncoding) {
  const auto rows = linkRefusal(p, name, shown, "modified");
  if (!rows) return false;
  if (onlyEncoding) {
    showAttentionHead(p, "The file " + shown + " is UTF-8 text,",
                      "which Quorvane Generator shows in code page 437.");
  } else {
    showAttention(p, shown);
  }
  for (const std::string& row : *rows)
    printCentred(p, row);
  p.screen.newLine();
  if (!onlyEncoding) throw ResumeAt{Step::askTextFileName};
  waitForSpaceBar(p, "");
  p.screen.clearTextArea();
  return true;
}

// Rewrites the backup into a new file under the text file's name. The new file takes that
// name only when it is complete, in the place of the file that was read. It is created first:
// the trap closes every file before a device message, so a full or protected disk at the
// create can then be fixed and the create carried out again.
void rewrite(Program& p, const std::string& name, const std::string& backup,
             const RepairSettings& settings) {
  const Handle output = p.files.openOutput(name);
  const Handle input = p.files.openBinary(backup);
  std::string pending;
  TextRepairer repairer(settings, pending);
  readBlocks(p, input, [&](std::string_view block) {
    repairer.feed(block);
    if (pending.size() >= writeBlockSize) {
      p.files.write(output, pending);
      pending.clear();
    }
  });
  repairer.finish();
  p.files.write(output, pending);
  p.files.close(input);
  p.files.close(output);
}

}  // namespace

void EncodingCheck::feed(std::string_view bytes) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::uint8_t* const end = at + bytes.size();
  while (at < end) {
    if (ended_ || invalid_) return;
    if (!decoder_.pending()) {
      // Most text is ASCII: passed over many bytes at a time up to a byte above 127 or a 1Ah.
      at += asciiPrefixWithout(at, static_cast<std::size_t>(end - at), endOfText);
      if (at == end) return;
    }
    const std::uint8_t byte = *at++;
    if (!decoder_.pending() && byte == endOfText) {
      ended_ = true;
      return;
    }
    beyondAscii_ = beyondAscii_ || byte >= 0x80;
    if (decoder_.feed(byte) == Utf8Decoder::Step::invalid) invalid_ = true;
  }
}

TextEncoding EncodingCheck::result() const {
  if (invalid_ || decoder_.pending()) return TextEncoding::bytes;
  return beyondAscii_ ? TextEncoding::utf8 : TextEncoding::ascii;
}

void repairLine(std::string_view line, const RepairSettings& s, std::string& out) {
  // Settings that leave no room for text are taken as the least that does.
  const auto margin = static_cast<std::size_t>(std::max(s.leftMargin, 0));
  const std::size_t width =
      std::max(static_cast<std::size_t>(std::max(s.lineWidth, 0)), margin + 1);
  const auto tab = static_cast<std::size_t>(std::max(s.tabWidth, 0));
  std::string text;  // the line after the TAB and control character rules, without the margin
  text.reserve(line.size());
  for (const char c : line) {
    const auto code = static_cast<std::uint8_t>(c);
    if (c == '\t') {
      text.append(tab, ' ');
    } else if (!isControlCharacter(code)) {
      text += c;
    }
  }
  // The line to go on with is the margin followed by text[from, end).
  std::size_t from = 0;
  const auto writeLine = [&](std::string_view part) {
    if (!part.empty()) out.append(margin, ' ');
    out += part;
    out += "\r\n";
  };
  while (margin + (text.size() - from) > width) {
    // The last blank at a position from the width down to just after the margin: a blank in
    // the margin would give the same line again.
    const std::size_t last = from + (width - margin) - 1;
    std::size_t blank = last + 1;
    for (std::size_t i = last + 1; i-- > from;) {
      if (text[i] == ' ') {
        blank = i;
        break;
      }
    }
    if (blank <= last) {
      std::string_view front(text.data() + from, blank - from);
      while (!front.empty() && front.back() == ' ')
        front.remove_suffix(1);
      writeLine(front);
      from = blank + 1;
    } else {
      // No blank to break at: the line is cut at the width.
      writeLine(std::string_view(text.data() + from, width - margin));
      from += width - margin;
    }
  }
  out.append(margin, ' ');
  out.append(text, from);
  out += "\r\n";
}

void TextRepairer::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (ended_) return;
    if (afterCr_) {
      afterCr_ = false;
      if (c == '\n') continue;
    }
    switch (c) {
      case '\r':
        endLine();
        afterCr_ = true;
        break;
      case '\n':
        endLine();
        break;
      case '\0':
        lineStarted_ = true;
        break;
      case endOfText:
        ended_ = true;
        break;
      default:
        line_ += c;
        lineStarted_ = true;
    }
  }
}

void TextRepairer::finish() {
  if (lineStarted_) endLine();
}

void TextRepairer::endLine() {
  std::string_view line = line_;
  if (settings_.toCp437) {
    if (firstLine_ && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a byte order mark
    converted_.clear();
    utf8ToCp437(line, converted_);
    line = converted_;
  }
  repairLine(line, settings_, out_);
  line_.clear();
  lineStarted_ = false;
  firstLine_ = false;
}

namespace {

// The nearest whole number, a half to the even one, of a number written as digits with a
// "." and an exponent ("2.5", "25e-1"), worked out on the digits themselves, so exactly; none
// when it has more than six digits (far outside what an answer may be).
std::optional<std::int32_t> nearestWhole(std::string_view number) {
  std::string digits;
  std::int64_t point = -1;  // digits before the decimal point
  std::size_t k = 0;
  for (; k < number.size() && number[k] != 'e' && number[k] != 'E'; ++k) {
    if (number[k] == '.') {
      point = static_cast<std::int64_t>(digits.size());
    } else {
      digits += number[k];
    }
  }
  if (point < 0) point = static_cast<std::int64_t>(digits.size());
  if (k < number.size()) {
    bool below = false;
    std::size_t j = k + 1;
    if (j < number.size() && (number[j] == '+' || number[j] == '-')) below = number[j++] == '-';
    std::int64_t exponent = 0;
    for (; j < number.size(); ++j)
      exponent = std::min<std::int64_t>(exponent * 10 + (number[j] - '0'), 1'000'000);
    point += below ? -exponent : exponent;
  }
  // Leading zeros say nothing.
  const std::size_t leading = std::min(digits.find_first_not_of('0'), digits.size());
  digits.erase(0, leading);
  point -= static_cast<std::int64_t>(leading);
  if (digits.empty()) return 0;
  if (point > 6) return std::nullopt;
  std::int32_t whole = 0;
  for (std::int64_t d = 0; d < point; ++d)
    whole = whole * 10 + (d < static_cast<std::int64_t>(digits.size())
                              ? digits[static_cast<std::size_t>(d)] - '0'
                              : 0);
  // The rest, from the first digit after the point: above, at or below one half.
  if (point < 0) return whole;
  const std::string rest = static_cast<std::size_t>(point) < digits.size()
                               ? digits.substr(static_cast<std::size_t>(point))
                               : std::string();
  if (rest.empty() || rest[0] < '5') return whole;
  const bool half = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
  return half && whole % 2 == 0 ? whole : whole + 1;
}

}  // namespace

std::optional<std::int32_t> answerNumber(std::string_view answer) {
  std::size_t i = 0;
  while (i < answer.size() && answer[i] == ' ')
    ++i;
  bool negative = false;
  if (i < answer.size() && (answer[i] == '+' || answer[i] == '-')) {
    negative = answer[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  bool digits = false;
  const auto skipDigits = [&] {
    for (; i < answer.size() && isDigit(answer[i]); ++i) {
      digits = true;
    }
  };
  skipDigits();
  if (i < answer.size() && answer[i] == '.') {
    ++i;
    skipDigits();
  }
  if (!digits) return 0;
  if (i < answer.size() && (answer[i] == 'e' || answer[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < answer.size() && (answer[j] == '+' || answer[j] == '-')) ++j;
    if (j < answer.size() && isDigit(answer[j])) {
      while (j < answer.size() && isDigit(answer[j]))
        ++j;
      i = j;
    }
  }
  const std::optional<std::int32_t> whole = nearestWhole(answer.substr(start, i - start));
  if (!whole) return std::nullopt;
  const std::int32_t rounded = negative ? -*whole : *whole;
  if (rounded < -32768 || rounded > 32767) return std::nullopt;
  return rounded;
}

namespace {

// The head of the offer when the UTF-8 is all there is to change.
bool offerConversion(Program& p, const std::string& name, const std::string& backup) {
  showAttentionHead(p, "The file " + name + " is UTF-8 text,",
                    "which Quorvane Generator shows in code page 437.");
  printParagraphRow(p, "Quorvane Generator can convert it to code page 437, with \"?\" for the");
  printParagraphRow(p, "characters the code page lacks, and save your original text file as");
  printParagraphRow(p,
                    backup + ". Answer N to open the file as it is, its bytes as code page 437.");
  p.screen.newLine();
  return askYesNo(p, "Do you want Quorvane Generator to do this");
}

// `known`: the encoding the examination found, or nothing when it is to be found here.
// The file is the one its name was resolved to by the examination, under its own name on disk:
// it is read, kept under its backup (a name formed from its own, taken exactly) and replaced
// in its place. It is never renamed, so no other file can take its name meanwhile, and no
// file whose name differs from these two only in case is touched. The name is shown in
// capitals, as it was given.
bool offerAndRepair(Program& p, std::optional<TextEncoding> known, bool onlyEncoding) {
  Document& d = p.document;
  p.files.closeAll();
  const std::string shown = upperCase(d.textFileName);
  const std::string shownBackup = upperCase(repairBackupNameOf(d.textFileName));
  if (shownBackup == shown) refuseOwnBackup(p, shown, shownBackup);
  const std::string name = p.files.pathOf(d.textFileName);
  const std::string backup = repairBackupNameOf(name);
  if (refuseLinkedText(p, name, shown, onlyEncoding)) return false;  // opened as it is
  bool backedUp = false;
  // After a failure the unfinished files are thrown away, and so is the backup: the text file
  // is as it was, and nothing is left beside it.
  const auto undo = [&] {
    Files& files = p.files.untrapped();
    try {
      files.discardAll();
      if (backedUp && files.existsExactly(backup)) files.removeExactly(backup);
    } catch (const DeviceError&) {
      // The backup stays: it holds the same text as the file.
    }
  };
  try {
    const bool convert = (known ? *known : encodingOf(p, name)) == TextEncoding::utf8;
    bool accepted = false;
    if (onlyEncoding) {
      accepted = offerConversion(p, shown, shownBackup);
    } else {
      showAttention(p, shown);
      accepted = offerRepair(p, shownBackup, convert);
    }
    p.screen.clearTextArea();
    if (!accepted && onlyEncoding) return false;  // opened as it is
    if (!accepted) {
      printCentred(p, "Program ending to allow manual reformatting of file.");
      throw EndProgram{};
    }

    // The conversion alone asks nothing: its lines have no TAB and are short enough already.
    RepairSettings settings = onlyEncoding ? RepairSettings{} : askSettings(p);
    settings.toCp437 = convert;
    p.screen.locate(12, 1);
    showBeforeWork(p, "Modifying file.");

    // An older backup goes, a link as well: the original is never written through it (a new
    // file of exactly that name replaces a link to nothing).
    if (p.files.existsExactly(backup)) p.files.removeExactly(backup);
    keepInBackup(p.files, name, backup);
    backedUp = true;
    rewrite(p, name, backup, settings);
    p.convertedFromUtf8 = convert;
    return true;
  } catch (const EndProgram&) {
    undo();
    throw;
  } catch (const DeviceError&) {  // a failure before the trap is installed
    undo();
    throw;
  } catch (const ResumeAt&) {
    // The trap would go back to a page, but the document in memory is no longer the one on
    // it: the unfinished files are thrown away and another file name is asked for.
    undo();
    showMessage(p, "");
    p.screen.locate(14, 1);
    printCentred(p, "The file " + shown + " has not been changed.");
    throw ResumeAt{Step::askTextFileName};
  }
}

}  // namespace

void repairTextFile(Program& p) {
  offerAndRepair(p, std::nullopt, false);
}

bool repairTextFile(Program& p, TextEncoding encoding, bool onlyEncoding) {
  return offerAndRepair(p, encoding, onlyEncoding);
}

}  // namespace qv
