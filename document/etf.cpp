#include "document/etf.h"

#include <span>
#include <vector>

#include "browser/marking.h"
#include "browser/saving.h"
#include "document/etf_format.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

constexpr std::size_t scanBlockSize = 1 << 16;

std::string withoutLastThree(const std::string& name) {
  return name.substr(0, name.size() >= 3 ? name.size() - 3 : 0);
}

// The whole encoded text file, read in blocks, for the one pass that finds every destination.
std::vector<std::uint8_t> readWholeFile(Program& p, const std::string& name) {
  const Handle h = p.files.openBinary(name);
  std::vector<std::uint8_t> bytes;
  std::size_t got = 0;
  do {
    const std::size_t at = bytes.size();
    bytes.resize(at + scanBlockSize);
    got = p.files.read(h, std::span(bytes).subspan(at));
    bytes.resize(at + got);
  } while (got > 0);
  p.files.close(h);
  return bytes;
}

// The old text file goes back under its own name: the new one is not kept.
void putOldTextFileBack(Files& files, const std::string& textName, const std::string& backup) {
  try {
    files.discardAll();
    if (files.exists(backup)) {
      if (files.exists(textName)) files.remove(textName);
      files.rename(backup, textName);
    }
  } catch (const DeviceError&) {
    // Nothing more can be done here; the backup keeps the old text.
  }
}

[[noreturn]] void abortDecoding(Program& p, const std::string& backup) {
  Document& d = p.document;
  p.files.closeAll();
  p.screen.newLine();
  printCentred(p, "You must edit the ETF file so that it conforms to Quorvane standards.");
  printCentred(p, "Program aborting to allow correction of file.");
  if (p.files.exists(d.textFileName)) p.files.remove(d.textFileName);
  p.files.rename(backup, d.textFileName);
  throw EndProgram{};
}

[[noreturn]] void warnAndAbort(Program& p, const std::string& warning, const std::string& line,
                               const std::string& backup) {
  soundBell(p);
  printCentred(p, warning);
  p.screen.locate(p.screen.row(), 1);
  p.screen.print(line);
  p.screen.newLine();
  abortDecoding(p, backup);
}

// The marker loop over every line of the encoded text file, writing the rebuilt text file.
void decodeLines(Program& p, Handle input, Handle output, const EtfDestinations& destinations,
                 const std::string& backup) {
  EtfDecoder decoder;
  while (!p.files.atEnd(input)) {
    std::string line = p.files.readLine(input);
    switch (decodeEtfLine(line, p.document, destinations, decoder)) {
      case EtfLineResult::ok:
        break;
      case EtfLineResult::endBeforeStart:
        warnAndAbort(p,
                     std::string("Warning! Link end (") + etfEndMarker + ") before link start (" +
                         etfStartMarker + ") in the line",
                     line, backup);
      case EtfLineResult::startWithoutEnd:
        warnAndAbort(p,
                     std::string("Warning! Link start (") + etfStartMarker +
                         ") without link end (" + etfEndMarker + ") in the line",
                     line, backup);
      case EtfLineResult::tableFull:
        warnAndAbort(p, "Warning! More than 2000 links in the file.", line, backup);
      case EtfLineResult::tooLong:
        p.screen.clearTextArea();
        soundBell(p);
        printCentred(p, "This file now has lines that are longer than 79 characters.");
        abortDecoding(p, backup);
    }
    p.files.writeLine(output, line);
    ++decoder.linesWritten;
  }
  p.document.lineCount = decoder.linesWritten;
}

}  // namespace

bool textFileNameIsSafe(const std::string& name) {
  if (name.empty()) return true;
  if (name[0] == '/' || name[0] == '\\') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

void encodeEtf(Program& p) {
  Document& d = p.document;
  p.etfFileName = withoutLastThree(d.controlFileName) + "ETF";
  const Handle input = p.files.openInput(d.textFileName);
  const Handle output = p.files.openOutput(p.etfFileName);
  std::vector<std::string> text;
  text.reserve(static_cast<std::size_t>(std::max(d.lineCount, 0)));
  for (std::int32_t i = 1; i <= d.lineCount; ++i)
    text.push_back(p.files.readLine(input));
  std::int32_t leftOut = 0;
  const std::vector<std::string> encoded = encodeEtfLines(
      text, std::span(d.links.data(), static_cast<std::size_t>(d.linkCount)), leftOut);
  for (const std::string& line : encoded)
    p.files.writeLine(output, line);
  p.files.close(input);
  p.files.close(output);
  if (leftOut > 0)
    waitForSpaceBar(p, std::to_string(leftOut) + (leftOut == 1 ? " link" : " links") +
                           " left out of the encoded text file. ");
}

Step decodeEtf(Program& p) {
  Document& d = p.document;
  cancelPendingMark(p);
  d.controlFileName = upperCase(withoutLastThree(p.chosenFileName) + "QVF");
  if (!p.files.exists(d.controlFileName)) {
    soundBell(p);
    p.screen.locate(10, 1);
    printCentred(p, "Quorvane control file " + d.controlFileName + " missing. Program aborting.");
    return Step::endProgram;
  }
  p.screen.locate(10, 1);
  printCentred(p, "Loading data. Please wait.");
  const Handle control = p.files.openInput(d.controlFileName);
  d.textFileName = p.files.readLine(control);
  p.files.close(control);
  if (!textFileNameIsSafe(d.textFileName)) {
    // A document from elsewhere must not make the decoder rename or write files outside the
    // current directory.
    soundBell(p);
    printCentred(p, "The text file " + d.textFileName + " lies outside this directory.");
    printCentred(p, "Program aborting.");
    return Step::endProgram;
  }
  p.etfFileName = baseOfName(d.textFileName) + ".ETF";
  const std::string backup = baseOfName(d.textFileName) + ".bfx";
  clearLinks(d);

  bool renamed = false;
  try {
    p.fileContext = 31;
    const Handle input = p.files.openInput(p.etfFileName);
    if (p.files.exists(backup)) p.files.remove(backup);
    p.files.rename(d.textFileName, backup);
    renamed = true;
    const Handle output = p.files.openOutput(d.textFileName);
    p.fileContext = 0;
    EtfDestinations destinations;
    noteEtfDestinations(readWholeFile(p, p.etfFileName), destinations);
    decodeLines(p, input, output, destinations, backup);
    p.files.closeAll();
  } catch (const EndProgram&) {
    if (renamed) putOldTextFileBack(p.files.untrapped(), d.textFileName, backup);
    throw;
  } catch (const ResumeAt&) {
    // The document in memory is neither the old one nor the new one: put the old text file
    // back and end rather than show or save a half-built table.
    if (renamed) putOldTextFileBack(p.files.untrapped(), d.textFileName, backup);
    throw EndProgram{};
  }

  p.skipEtfQuestion = -1;
  saveDocument(p);
  d.windowFirst = 1;
  d.windowLast = d.lineCount;
  p.files.remove(backup);
  return Step::loadTextFile;
}

}  // namespace qv
