#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/line_rules.h"
#include "platform/text/utf8.h"

namespace qv {

struct Program;

/// Offers to rewrite textFileName (turned into capitals) so that it keeps the line rules of a
/// new text file, asks for the TAB width and the margins, keeps the old file as BASE.BAK and
/// writes the repaired text under the old name. Returns when the file has been rewritten;
/// ends the program when the user refuses. After a failure the old text is under its own name
/// again when it can be put back, else under the backup name.
void repairTextFile(Program& p);

/// How the bytes of a text file are read by the repair.
enum class TextEncoding {
  ascii,  ///< no byte above 127
  utf8,   ///< valid UTF-8 with characters beyond ASCII: converted to code page 437
  bytes,  ///< anything else: code page 437 bytes as they are
};

/// The same for the examination, which knows the encoding already. With `onlyEncoding` (every
/// line keeps the rules, the text is UTF-8 beyond ASCII) the offer is the conversion alone,
/// and N returns false, as the file can be opened as it is; true when it has been rewritten.
bool repairTextFile(Program& p, TextEncoding encoding, bool onlyEncoding);

/// Finds the encoding of a text fed in pieces. The text ends at the first 1Ah byte.
class EncodingCheck {
 public:
  void feed(std::string_view bytes);
  TextEncoding result() const;
  /// True when no more bytes can change the result (a byte that is no UTF-8, or the 1Ah).
  bool decided() const { return invalid_ || ended_; }

 private:
  Utf8Decoder decoder_;
  bool beyondAscii_ = false;
  bool invalid_ = false;
  bool ended_ = false;
};

/// The answers of the repair questions.
struct RepairSettings {
  std::int32_t tabWidth = 3;    ///< blanks for one TAB
  std::int32_t leftMargin = 0;  ///< blanks in front of every written line
  std::int32_t lineWidth = static_cast<std::int32_t>(longestLine);  ///< greater than leftMargin
  bool toCp437 = false;  ///< the text is UTF-8 and is converted to code page 437
};

/// Rewrites a text fed in pieces, appending the repaired lines, each ended by CR LF, to `out`.
/// A line ends at CR LF, at a CR alone and at an LF alone; NUL bytes are dropped and the text
/// ends at the first 1Ah byte; the last line may end without a line end.
class TextRepairer {
 public:
  TextRepairer(const RepairSettings& settings, std::string& out) : settings_(settings), out_(out) {}

  void feed(std::string_view bytes);
  /// Writes the last line when it had no line end.
  void finish();

 private:
  void endLine();

  RepairSettings settings_;
  std::string& out_;
  std::string line_;
  std::string converted_;
  std::string work_;
  bool lineStarted_ = false;  // bytes of an unfinished line were read
  bool afterCr_ = false;      // the last byte was a CR: an LF now belongs to its line end
  bool ended_ = false;        // a 1Ah byte ended the text
  bool firstLine_ = true;
};

/// Appends one line of a text file, repaired, to `out`: TABs become blanks, control characters
/// other than the form feed go, the left margin is put in front, and a line longer than the
/// line width is broken at its last blank within it (or cut at the width when it has none after
/// the margin), each continuation starting with the margin.
void repairLine(std::string_view line, const RepairSettings& settings, std::string& out);

/// An answer to a number question read as a number: leading blanks, a sign, digits with a
/// fraction and an exponent; text that is not a number gives 0, a fraction the nearest whole
/// number (a half to the even one). Nothing when it lies outside the 16-bit range.
std::optional<std::int32_t> answerNumber(std::string_view answer);

}  // namespace qv
