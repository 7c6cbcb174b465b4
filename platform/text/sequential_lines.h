#pragma once

// The sequential line rule of a DOS text file, as reading it line by line gives it: a CR ends
// a line and an LF right after it belongs to that end, NUL bytes are dropped, and a 1Ah byte
// ends the text. The control files, the encoded text files and the examination read lines so.
// nextSequentialLine is the definition; the file services, SequentialLineReader and
// splitSequentialLines are its forms for a stream of lines, for a stream of reads and for a
// whole file, tested against it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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

/// The lines of a stream of bytes, one after the other as nextSequentialLine gives them, read
/// through a buffer of a fixed size: memory holds the buffer and, only for a line longer than
/// the buffer or one with NULs, that line. `read` fills some bytes of its span and returns how
/// many (fewer than asked is no end); 0 is the end of the bytes.
class SequentialLineReader {
 public:
  using Read = std::function<std::size_t(std::span<std::uint8_t>)>;
  static constexpr std::size_t defaultBufferSize = 1 << 17;

  explicit SequentialLineReader(Read read, std::size_t bufferSize = defaultBufferSize);
  /// The next line, or nothing once the text has ended. The view holds until the next call.
  std::optional<std::string_view> next();
  /// Appends up to `count` of the next lines to `out`, each followed by CR LF, as long as each
  /// stands so in the bytes: ended by CR LF, without NUL or any of the bytes of `stops`, and no
  /// longer than `longest`. A run of such lines is found sixteen bytes at a time and copied at
  /// once, at most what the buffer holds. Returns how many; 0 when the next line is not one
  /// (next() gives it then) or the text has ended.
  std::int64_t copyLines(std::int64_t count, std::string& out,
                         std::size_t longest = static_cast<std::size_t>(-1),
                         std::string_view stops = {});
  /// Reads past up to `count` lines, counting their CRs sixteen bytes at a time; returns how
  /// many (fewer once the text has ended).
  std::int64_t skipLines(std::int64_t count);

 private:
  // True when a line starts at begin_ (reading more when the buffer is used up); false once
  // the text has ended.
  bool ready();
  struct Run {
    std::size_t end;     // after the CR LF of the last whole line
    std::int64_t lines;  // whole lines before `end`
    bool ranOut;         // the bytes read ran out before a line that is not such a one
  };
  Run plainRun(std::int64_t most, std::size_t longest, std::string_view stops) const;
  // Reads more bytes after those not yet used, moved to the front; false at the end.
  bool fill();
  std::size_t find(char c, std::size_t from) const;

  Read read_;
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;  // not zeroed: only bytes read are looked at
  std::size_t begin_ = 0;           // the first byte not yet used
  std::size_t end_ = 0;             // the end of the bytes read
  std::size_t nulAt_ = 0;           // the first NUL at or after begin_, else end_
  std::size_t markAt_ = 0;          // the first 1Ah at or after begin_, else end_
  bool atEnd_ = false;              // read gave nothing
  bool ended_ = false;              // the text has ended
  bool skipLf_ = false;             // the last line ended in a CR that was the last byte read
  std::string line_;                // a line put together from several reads or without NULs
};

}  // namespace qv
