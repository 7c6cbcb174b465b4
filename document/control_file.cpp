/*
 * Reads and writes the control file, a list of text lines: the text file's name, the line count,
 * the link count, then four numbers for each link. ControlFileLines counts the lines while
 * readControlFileContents checks them, and a line that does not fit is thrown as a
 * ControlFileRefusal with its number. readControlFileData turns that into a message and a return
 * to the question for a name. It fills the document's text name, line count and links only after
 * the whole layout was accepted, so a refusal leaves those as they were.
 */
#include "document/control_file.h"
#include "document/file_names.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/etf.h"
#include "platform/text/ascii_case.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

using Refusal = ControlFileRefusal;

// Reads one line after another and counts them, for the messages. `readLine` gives nothing
// for a line longer than `longest`, the longest name there can be: no line of a control file
// can be longer, and a huge line is refused without being read whole.
class ControlFileLines {
 public:
  ControlFileLines(std::function<bool()> atEnd,
                   std::function<std::optional<std::string>()> readLine, std::size_t longest)
      : atEnd_(std::move(atEnd)), readLine_(std::move(readLine)), longest_(longest) {}

  std::string next() {
    ++lineNumber_;
    if (atEnd_()) throw Refusal{lineNumber_, "the file ends before this line."};
    std::optional<std::string> line = readLine_();
    if (!line)
      throw Refusal{lineNumber_, "it is longer than a name can be (" + std::to_string(longest_) +
                                     " characters)."};
    return *std::move(line);
  }

  // A decimal value in the range of its field; blanks around it are allowed.
  template <typename Field>
  Field number(const char* fieldName) {
    const std::string line = next();
    std::size_t first = line.find_first_not_of(' ');
    const std::size_t last = line.find_last_not_of(' ');
    if (first == std::string::npos) throw Refusal{lineNumber_, "it is empty, not a number."};
    // from_chars takes no plus sign, so one in front of a digit is skipped: "+5" reads as 5, while
    // "+-5" is refused.
    if (line[first] == '+' && first < last && line[first + 1] >= '0' && line[first + 1] <= '9')
      ++first;
    std::int64_t value = 0;
    const char* begin = line.data() + first;
    const char* end = line.data() + last + 1;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Text after the digits, as in "12x", leaves stop short of end. A number too large for 64 bits
    // passes this test, because the range message below is the one that fits it.
    if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
      throw Refusal{lineNumber_, "\"" + shortened(line) + "\" is not a number."};
    // The error is tested as well, since from_chars leaves value at 0 on overflow. A column of
    // 40000 fits 64 bits but is refused against the 16-bit limit of 32767.
    if (error == std::errc::result_out_of_range || value < std::numeric_limits<Field>::min() ||
        value > std::numeric_limits<Field>::max())
      throw Refusal{lineNumber_, std::string("the ") + fieldName + " is beyond " +
                                     std::to_string(std::numeric_limits<Field>::min()) + " to " +
                                     std::to_string(std::numeric_limits<Field>::max()) + "."};
    return static_cast<Field>(value);
  }

  std::int32_t lineNumber() const { return lineNumber_; }

 private:
  static std::string shortened(const std::string& text) {
    return text.size() <= 20 ? text : text.substr(0, 17) + "...";
  }

  std::function<bool()> atEnd_;
  std::function<std::optional<std::string>()> readLine_;
  std::size_t longest_;
  std::int32_t lineNumber_ = 0;
};

}  // namespace

ControlFileContents readControlFileContents(Files& files, Handle file) {
  const std::size_t longest = files.longestName();
  ControlFileLines lines([&] { return files.atEnd(file); },
                         [&] { return files.readLineUpTo(file, longest); }, longest);
  ControlFileContents c;
  c.textFileName = lines.next();
  c.lineCount = lines.number<std::int32_t>("line count");
  // lineNumber still gives the line just read, here 2.
  if (c.lineCount < 0) throw Refusal{lines.lineNumber(), "the line count is below 0."};
  c.linkCount = lines.number<std::int32_t>("link count");
  if (c.linkCount < 0) throw Refusal{lines.lineNumber(), "the link count is below 0."};
  // Checked before the loop, so that a count above the limit is refused before a single link is
  // read.
  if (c.linkCount > Document::maxLinks)
    throw Refusal{lines.lineNumber(), "there are more than 2000 links."};
  for (std::int32_t n = 1; n <= c.linkCount; ++n) {
    Link l;
    l.linkLine = lines.number<std::int32_t>("link line");
    l.linkFirstColumn = lines.number<std::int16_t>("first column");
    l.linkLastColumn = lines.number<std::int16_t>("last column");
    l.linkTarget = lines.number<std::int32_t>("link target");
    c.links.push_back(l);
  }
  return c;
}

namespace {

// The file does not have the layout of a control file: say where and why, then ask for
// another name.
[[noreturn]] void refuseControlFile(Program& p, const Refusal& refusal) {
  // The refusal was thrown while the control file was still open.
  p.files.closeAll();
  soundBell(p);
  p.screen.clearTextArea();
  p.screen.locate(10, 1);
  printCentred(p, "The control file " + p.document.controlFileName + " cannot be used.");
  printCentred(p, "Line " + std::to_string(refusal.lineNumber) + ": " + refusal.what);
  p.screen.newLine();
  // Leaves by exception, so readControlFileData never goes on with the empty contents.
  throw ResumeAt{Step::askControlFileName};
}

}  // namespace

void readControlFileData(Program& p, std::int32_t openContext) {
  Document& d = p.document;
  p.files.closeAll();
  // The caller's context is set for the opening alone; the reading runs under FileContext::none.
  p.fileContext = openContext;
  const Handle file = p.files.openInput(d.controlFileName);
  p.fileContext = FileContext::none;
  ControlFileContents contents;
  try {
    contents = readControlFileContents(p.files, file);
  } catch (const Refusal& refusal) {
    refuseControlFile(p, refusal);
  }
  p.files.close(file);
  d.textFileName = contents.textFileName;
  d.lineCount = contents.lineCount;
  // The loop below appends through linkCount, which has to start at 0; link 1 goes to index 0.
  clearLinks(d);
  for (const Link& l : contents.links)
    d.links[static_cast<std::size_t>(d.linkCount++)] = l;
}

Step readControlFile(Program& p) {
  Document& d = p.document;
  // The name is put into its final form first, because both the import step and the reading use
  // it.
  d.controlFileName = controlFileNameOf(d.controlFileName);
  finishInterruptedImport(p, d.controlFileName);
  readControlFileData(p, FileContext::controlFile);
  d.windowFirst = 1;
  d.windowLast = d.lineCount;
  return Step::loadTextFile;
}

namespace {

// Keeps the line order that readControlFileContents expects, and closes the handle it was given.
void writeControlFileTo(Program& p, Handle file) {
  const Document& d = p.document;
  p.files.writeLine(file, d.textFileName);
  p.files.writeLine(file, std::to_string(d.lineCount));
  p.files.writeLine(file, std::to_string(d.linkCount));
  for (std::int32_t n = 1; n <= d.linkCount; ++n) {
    const Link& l = link(d, n);
    p.files.writeLine(file, std::to_string(l.linkLine));
    p.files.writeLine(file, std::to_string(l.linkFirstColumn));
    p.files.writeLine(file, std::to_string(l.linkLastColumn));
    p.files.writeLine(file, std::to_string(l.linkTarget));
  }
  p.files.close(file);
}

}  // namespace

void writeControlFile(Program& p) {
  p.files.closeAll();
  writeControlFileTo(p, p.files.openOutput(p.document.controlFileName));
}

// Writes the same contents under exactly the given name; the document's controlFileName is neither
// used nor changed.
void writeControlFile(Program& p, const std::string& name) {
  p.files.closeAll();
  writeControlFileTo(p, p.files.openOutputExactly(name));
}

}  // namespace qv
