// libFuzzer target: the encoded text file, line by line and as the whole-file import on files
// held in memory. Whatever the bytes:
// - every link the line decoder keeps lies on a decoded line with a destination inside the
//   file, and every line it accepts is at most 79 characters long;
// - the import accepts the file exactly when the line decoder does; then the rebuilt text file
//   holds the decoded lines, the saved control file reads back to the same link table and the
//   loader shows the same lines; otherwise the old text file is back and the control file is
//   as it was; no backup file is left either way;
// - an accepted file whose text holds no marker byte and whose links do not overlap encodes
//   and decodes again to the same text and the same links.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "document/control_file.h"
#include "document/document.h"
#include "document/etf.h"
#include "document/etf_format.h"
#include "document/text_import.h"
#include "fuzz/memory_files.h"
#include "platform/video_adapter.h"
#include "shell/program.h"

namespace {

using LinkKey = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

struct Result {
  std::vector<std::string> text;
  std::vector<LinkKey> links;  // in table order
  bool accepted = true;
};

std::vector<LinkKey> linksOf(const qv::Document& d) {
  std::vector<LinkKey> links;
  for (std::int32_t k = 1; k <= d.linkCount; ++k) {
    const qv::Link& l = d.links[static_cast<std::size_t>(k - 1)];
    links.emplace_back(l.linkLine, l.linkFirstColumn, l.linkLastColumn, l.linkTarget);
  }
  return links;
}

Result decode(std::string bytes, qv::Document& d) {
  qv::EtfDestinations destinations;
  qv::noteEtfDestinations(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), destinations);
  std::int32_t rawLines = 1;
  for (std::size_t i = 1; i < bytes.size(); ++i)
    rawLines += bytes[i] == '\n' && bytes[i - 1] == '\r';
  Result result;
  qv::EtfDecoder decoder;
  for (const std::string_view view : qv::splitSequentialLines(bytes)) {
    std::string line(view);
    if (qv::decodeEtfLine(line, d, destinations, decoder) != qv::EtfLineResult::ok) {
      result.accepted = false;
      break;
    }
    if (line.size() > 79) std::abort();
    result.text.push_back(line);
    ++decoder.linesWritten;
  }
  if (d.linkCount < 0 || d.linkCount > qv::Document::maxLinks) std::abort();
  for (std::int32_t k = 1; k <= d.linkCount; ++k) {
    const qv::Link& l = qv::link(d, k);
    if (l.linkLine < 1 || l.linkLine > static_cast<std::int32_t>(result.text.size()) + 1)
      std::abort();
    if (l.linkFirstColumn < 1 || l.linkLastColumn < l.linkFirstColumn) std::abort();
    if (l.linkTarget < 0 || l.linkTarget >= rawLines) std::abort();
  }
  result.links = linksOf(d);
  return result;
}

std::string crlfJoined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines)
    bytes += line + "\r\n";
  return bytes;
}

// Nothing here waits for a key: the import asks no question.
struct NoKeys : qv::KeySource {
  std::optional<qv::Key> poll() override { std::abort(); }
};
struct NoMouse : qv::MouseDriver {
  std::int16_t call(int) override { return 0; }
};
struct NoInterpreter : qv::CommandInterpreter {
  qv::ProgramRun run(const std::string&) override { std::abort(); }
};

struct Machine {
  qv::TextScreen screen;
  NoKeys keys;
  NoMouse mouse;
  NoInterpreter interpreter;
  qv::VideoAdapter video;
  qv::fuzz::MemoryFiles files;
  qv::Program program{qv::Platform{screen, keys, mouse, files, interpreter, video}};
};

const std::string oldControl = "DOC.TXT\r\n1\r\n0\r\n";
const std::string oldText = "the text before the import\r\n";

// The whole-file import of the encoded text file, checked against the line decoder's result.
void checkImport(const std::string& bytes, const Result& expected) {
  Machine m;
  m.files.put("DOC.QVF", oldControl);
  m.files.put("DOC.TXT", oldText);
  m.files.put("DOC.ETF", bytes);
  qv::Program& p = m.program;
  p.chosenFileName = "DOC.ETF";
  bool imported = false;
  try {
    imported = qv::decodeEtf(p) == qv::Step::loadTextFile;
  } catch (const qv::EndProgram&) {
  }
  if (imported != expected.accepted) std::abort();
  if (m.files.exists("DOC.bfx") || m.files.openCount() != 0) std::abort();
  if (!imported) {
    if (*m.files.find("DOC.TXT") != oldText || *m.files.find("DOC.QVF") != oldControl) std::abort();
    return;
  }
  if (*m.files.find("DOC.TXT") != crlfJoined(expected.text)) std::abort();
  if (p.document.lineCount != static_cast<std::int32_t>(expected.text.size())) std::abort();
  if (linksOf(p.document) != expected.links) std::abort();

  // The saved control file reads back to the same table.
  Machine again;
  again.files.put("DOC.QVF", *m.files.find("DOC.QVF"));
  again.program.document.controlFileName = "DOC.QVF";
  qv::readControlFileData(again.program, qv::FileContext::none);
  if (again.program.document.textFileName != "DOC.TXT" ||
      again.program.document.lineCount != p.document.lineCount ||
      linksOf(again.program.document) != expected.links)
    std::abort();

  // The loader cuts the rebuilt file into the same lines; only a TAB makes it refuse them.
  bool hasTab = false;
  for (const std::string& line : expected.text)
    hasTab |= line.find('\t') != std::string::npos;
  try {
    qv::loadTextFileData(p);
  } catch (const qv::EndProgram&) {
    if (!hasTab) std::abort();
    return;
  }
  if (hasTab) std::abort();
  for (std::int32_t n = 1; n <= p.document.windowLast; ++n)
    if (qv::lineText(p.document, n) != expected.text[static_cast<std::size_t>(n - 1)]) std::abort();
}

// Links whose words share a character of one line: the file layout has no form for them.
bool overlapping(std::vector<LinkKey> links) {
  std::sort(links.begin(), links.end());
  for (std::size_t i = 1; i < links.size(); ++i)
    if (std::get<0>(links[i]) == std::get<0>(links[i - 1]) &&
        std::get<1>(links[i]) <= std::get<2>(links[i - 1]))
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qv::Document d;
  qv::createEmptyDocument(d);
  const Result first = decode(bytes, d);
  checkImport(bytes, first);
  if (!first.accepted) return 0;

  // The text and the links encode into a file that decodes to the same text and links.
  const std::vector<std::string_view> views(first.text.begin(), first.text.end());
  std::string encoded;
  std::int32_t leftOut = 0;
  encodeEtfText(views, std::span(d.links.data(), static_cast<std::size_t>(d.linkCount)), leftOut,
                [&](std::string_view piece) { encoded += piece; });
  qv::Document again;
  qv::createEmptyDocument(again);
  const Result second = decode(encoded, again);
  bool markerBytes = false;
  for (const std::string& line : first.text)
    markerBytes |= line.find_first_of(std::string("\x01\x02\x7f", 3)) != std::string::npos;
  if (markerBytes) return 0;
  if (!second.accepted || second.text != first.text) std::abort();
  if (leftOut == 0 && !overlapping(first.links)) {
    std::vector<LinkKey> before = first.links, after = second.links;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after) std::abort();
  }
  return 0;
}
