#pragma once

// The sequential line rule of a DOS text file, as reading it line by line gives it: a CR ends
// a line and an LF right after it belongs to that end, NUL bytes are dropped, and a 1Ah byte
// ends the text. The control files, the encoded text files and the examination read lines so.
// nextSequentialLine is the definition; the file services and splitSequentialLines are its
// forms for a stream and for a whole file, tested against it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The byte that ends the text.
inline constexpr char endOfText = '\x1A';

/// True when no line starts at `at`: the bytes are used up or the text ended.
constexpr bool textEndsAt(std::string_view text, std::size_t at) {
  return at >= text.size() || text[at] == endOfText;
}

/// The next line of `text` from `at`, or nothing when textEndsAt; `at` moves past the line
/// and its end (a 1Ah that ends the line is left for textEndsAt).
std::optional<std::string> nextSequentialLine(std::string_view text, std::size_t& at);

/// What ends the part of a line that some bytes hold.
enum class LinePartEnd { none, carriageReturn, endMark };
struct LinePart {
  std::size_t length;  ///< bytes of the line (NULs included), before its end
  LinePartEnd end;
};
/// The part of a line at the start of `bytes`: up to the first CR or 1Ah, or all of them.
LinePart sequentialLinePart(std::string_view bytes);
/// Appends bytes of a line to it without their NULs.
void appendLineBytes(std::string& line, std::string_view bytes);

/// Every line of a whole text, as nextSequentialLine gives them one after the other. The
/// lines are views into `bytes`, which is rewritten in place for them (NULs and the end
/// removed); the CRs of 16 bytes at a time are found as a bit mask where SSE2 is there.
std::vector<std::string_view> splitSequentialLines(std::string& bytes);

}  // namespace qv
