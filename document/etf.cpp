#include "document/etf.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "document/backup_replace.h"
#include "document/control_file.h"
#include "document/etf_format.h"
#include "document/file_names.h"
#include "platform/text/ascii_case.h"
#include "platform/text/line_rules.h"
#include "platform/text/sequential_lines.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

constexpr std::size_t writeBlockSize = 1 << 18;
// A line shown with a warning takes at most this many rows, so the warning stays in sight.
constexpr std::size_t shownLineRows = 4;

// Reads of an open file, from its read position on, through the trapped file services.
SequentialLineReader::Read readsOf(Program& p, Handle h) {
  return [&p, h](std::span<std::uint8_t> into) { return p.files.read(h, into); };
}

// An import writes the new text file and the new control file whole, each under a hidden name
// of its own beside the file it replaces, before it moves either into place. The staged
// control file, written last, is the record that both new files are complete: from the moment
// it exists the import is carried to its end, by the run that wrote it or, after a crash, by
// the next open or import of the document. Until then nothing of the old document has been
// touched, and the staged text file is thrown away.
// The first line of a control file: the name of its text file (empty when there is none).
std::string textFileNamedBy(Files& files, const std::string& controlName) {
  const Handle h = files.openInput(controlName);
  const std::optional<std::string> first = files.readLineUpTo(h, files.longestName());
  files.close(h);
  return first.value_or("");
}

// Moves the staged files into place: the old text file to the backup name, the staged text
// file to its name, the staged control file over the old one in one step. Each step may have
// been done already by a run that was cut off; the backup holds the old text until the new
// control file is in place.
void commitStagedImport(Files& files, const std::string& textName, const std::string& controlName) {
  const std::string backup = importBackupNameOf(textName);
  const std::string stagedText = stagedNameOf(textName);
  if (files.exists(stagedText)) {
    if (files.exists(textName)) {
      moveToBackup(files, textName, backup);
    }
    files.rename(stagedText, textName);
  }
  files.replace(stagedNameOf(controlName), controlName);
}

// An import given up: the files are closed as the trap closes them (nothing half written is
// committed), the old text file goes back if it had been moved, and the staged files go. Should
// the old text not go back, the staged files stay, so that the next open carries the import to
// its end instead.
void giveUpImport(Program& p, const std::string& textName, const std::string& controlName) {
  Files& files = p.files.untrapped();
  p.files.discardAll();
  const std::string backup = importBackupNameOf(textName);
  try {
    // With the control file staged and the text file no longer, the new text is in place.
    if (files.exists(stagedNameOf(controlName)) && !files.exists(stagedNameOf(textName)))
      files.remove(textName);
    if (!files.exists(textName) && files.exists(backup) &&
        !restoreFromBackup(files, textName, backup))
      return;  // the staged files stay for the next open
    if (files.exists(stagedNameOf(controlName))) files.remove(stagedNameOf(controlName));
    if (files.exists(stagedNameOf(textName))) files.remove(stagedNameOf(textName));
  } catch (const DeviceError&) {
    // Nothing more can be done here: the next open finds what is left.
  }
}

[[noreturn]] void abortDecoding(Program& p) {
  p.screen.newLine();
  printCentred(p, "You must edit the ETF file so that it conforms to Quorvane standards.");
  printCentred(p, "Program aborting to allow correction of file.");
  giveUpImport(p, p.document.textFileName, p.document.controlFileName);
  throw EndProgram{};
}

[[noreturn]] void warnAndAbort(Program& p, const std::string& warning, const std::string& line) {
  soundBell(p);
  printCentred(p, warning);
  printRows(p, std::string_view(line).substr(0, shownLineRows * TextScreen::columns));
  abortDecoding(p);
}

// Decodes a line that holds markers (or is too long); a warning ends in the abort.
void decodeMarkedLine(Program& p, std::string& line, EtfDecoder& decoder,
                      const EtfDestinations& destinations) {
  switch (decodeEtfLine(line, p.document, destinations, decoder)) {
    case EtfLineResult::ok:
      return;
    case EtfLineResult::endBeforeStart:
      warnAndAbort(p,
                   std::string("Warning! Link end (") + etfEndMarker + ") before link start (" +
                       etfStartMarker + ") in the line",
                   line);
    case EtfLineResult::startWithoutEnd:
      warnAndAbort(p,
                   std::string("Warning! Link start (") + etfStartMarker + ") without link end (" +
                       etfEndMarker + ") in the line",
                   line);
    case EtfLineResult::tableFull:
      warnAndAbort(p, "Warning! More than 2000 links in the file.", line);
    case EtfLineResult::tooLong:
      p.screen.clearTextArea();
      soundBell(p);
      printCentred(p, "This file now has lines that are longer than " +
                          std::to_string(longestLine) + " characters.");
      abortDecoding(p);
  }
}

// The marker loop over every line of the encoded text file, from its read position on,
// writing the rebuilt text file.
void decodeLines(Program& p, Handle input, Handle output, const EtfDestinations& destinations) {
  EtfDecoder decoder;
  SequentialLineReader lines(readsOf(p, input));
  std::string line;
  std::string pending;  // rebuilt lines not yet handed to the file
  pending.reserve(writeBlockSize + SequentialLineReader::defaultBufferSize + 1024);
  const std::string markers = {etfStartMarker, etfTargetMarker, etfEndMarker};
  for (;;) {
    // Runs of lines without markers, no longer than a line may be, go as they stand.
    if (const std::int64_t copied =
            lines.copyLines(std::numeric_limits<std::int32_t>::max() - decoder.linesWritten,
                            pending, longestLine, markers)) {
      decoder.linesWritten += static_cast<std::int32_t>(copied);
      if (pending.size() >= writeBlockSize) {
        p.files.write(output, pending);
        pending.clear();
      }
      continue;
    }
    const std::optional<std::string_view> etfLine = lines.next();
    if (!etfLine) break;
    if (etfLineIsPlain(*etfLine)) {
      pending += *etfLine;  // nothing to decode: the common case, without a copy
    } else {
      line.assign(*etfLine);
      decodeMarkedLine(p, line, decoder, destinations);
      pending += line;
    }
    pending += "\r\n";
    if (pending.size() >= writeBlockSize) {
      p.files.write(output, pending);
      pending.clear();
    }
    ++decoder.linesWritten;
  }
  p.files.write(output, pending);
  p.document.lineCount = decoder.linesWritten;
}

}  // namespace

void encodeEtf(Program& p) {
  Document& d = p.document;
  p.etfFileName = encodedFileNameOf(d.controlFileName);
  const Handle input = p.files.openBinary(d.textFileName);
  const Handle output = p.files.openOutput(p.etfFileName);
  const std::span links(d.links.data(), static_cast<std::size_t>(d.linkCount));
  // The text is read as it is encoded, and read from its start once more first when a link's
  // target marker comes before the line the link stands on.
  const EtfEncoding encoded = encodeEtfStream(
      [&] {
        p.files.seek(input, 0);
        return readsOf(p, input);
      },
      links, d.lineCount, [&](std::string_view piece) { p.files.write(output, piece); });
  // A text file with fewer lines than the document: reading past its end.
  if (!encoded.complete) handleDeviceError(p, ErrorNumber::inputPastEnd);
  p.files.close(input);
  // Said before the file is committed: Esc there leaves the old encoded file as it was.
  if (const std::int32_t changed = encoded.overlapping; changed > 0)
    waitForSpaceBar(p,
                    std::to_string(changed) +
                        (changed == 1 ? " overlapping link changes" : " overlapping links change") +
                        " in the encoded file. ");
  p.files.close(output);
  const std::int32_t leftOut = encoded.leftOut;
  if (leftOut > 0)
    waitForSpaceBar(p, std::to_string(leftOut) + (leftOut == 1 ? " link" : " links") +
                           " left out of the encoded text file. ");
}

void finishInterruptedImport(Program& p, const std::string& controlFileName) {
  if (!p.files.exists(stagedNameOf(controlFileName))) return;
  const std::string textName = textFileNamedBy(p.files, stagedNameOf(controlFileName));
  commitStagedImport(p.files, textName, controlFileName);
  // Should the backup of the old text stay, the next import of this text replaces it.
  dropBackup(p.files.untrapped(), importBackupNameOf(textName));
  p.view.noticeText = "An import cut off by a crash was finished: " + textName + " and " +
                      controlFileName + " are new.";
}

Step decodeEtf(Program& p) {
  Document& d = p.document;
  cancelPendingMark(p);
  keepDocumentOnScreen(p);
  d.controlFileName = controlFileNameForEncoded(p.chosenFileName);
  d.controlFileFromLink = 0;
  finishInterruptedImport(p, d.controlFileName);
  if (!p.files.exists(d.controlFileName)) {
    soundBell(p);
    p.screen.locate(10, 1);
    printCentred(p, "Quorvane control file " + d.controlFileName + " missing. Program aborting.");
    throw EndProgram{};
  }
  p.screen.locate(10, 1);
  showBeforeWork(p, "Loading data. Please wait.");
  const Handle control = p.files.openInput(d.controlFileName);
  const std::optional<std::string> textName = p.files.readLineUpTo(control, p.files.longestName());
  p.files.close(control);
  if (!textName) {
    soundBell(p);
    printCentred(p, "The control file " + d.controlFileName + " cannot be used.");
    printCentred(p, "Line 1: it is longer than a name can be (" +
                        std::to_string(p.files.longestName()) + " characters).");
    printCentred(p, "Program aborting.");
    throw EndProgram{};
  }
  d.textFileName = *textName;
  p.etfFileName = encodedFileNameForText(d.textFileName);
  const std::string stagedText = stagedNameOf(d.textFileName);
  const std::string stagedControl = stagedNameOf(d.controlFileName);
  // A document from elsewhere must not make the decoder rename or write files outside the
  // current directory, by a path or through a symbolic link.
  const std::string backup = importBackupNameOf(d.textFileName);
  for (const std::string& written : {d.textFileName, stagedText, stagedControl, backup}) {
    if (d.textFileName.empty() || p.files.insideCurrentDirectory(written)) continue;
    soundBell(p);
    printCentred(p, "The text file " + written + " lies outside this directory.");
    printCentred(p, "Program aborting.");
    throw EndProgram{};
  }
  clearLinks(d);

  // The import is one change of two files: the rebuilt text file and the control file. Both
  // are written whole under their staged names first, then moved into place. A failure throws
  // the staged files away and leaves the old files as they were. The error trap has told what
  // failed; the document on the screen comes back (the trampoline puts it back) and row 25 says
  // that nothing was imported.
  try {
    p.fileContext = FileContext::encodedTextFile;
    const Handle input = p.files.openBinary(p.etfFileName);
    const Handle output = p.files.openOutput(stagedText);
    p.fileContext = FileContext::none;
    // Two passes over the file, each through a fixed buffer: the destinations over the raw
    // bytes, then the lines.
    EtfDestinations destinations;
    noteEtfDestinations(readsOf(p, input), destinations);
    p.files.seek(input, 0);
    decodeLines(p, input, output, destinations);
    p.files.close(input);
    // Closing commits the staged text file; a full disk or a failed write shows here at the
    // latest.
    p.files.close(output);
    writeControlFile(p, stagedControl);
    commitStagedImport(p.files, d.textFileName, d.controlFileName);
  } catch (const EndProgram&) {
    giveUpImport(p, d.textFileName, d.controlFileName);
    throw;
  } catch (const ResumeAt&) {
    giveUpImport(p, d.textFileName, d.controlFileName);
    p.fileContext = FileContext::none;
    p.view.noticeText = p.etfFileName + " was not imported; " + d.textFileName + " and " +
                        d.controlFileName + " are unchanged.";
    throw ResumeAt{Step::drawPageAtColumnOne};
  } catch (const std::bad_alloc&) {
    // An encoded file too large for the memory there is: nothing is imported, and the trap
    // says so in words.
    giveUpImport(p, d.textFileName, d.controlFileName);
    p.fileContext = 0;
    p.view.noticeText = p.etfFileName + " was not imported; " + d.textFileName + " and " +
                        d.controlFileName + " are unchanged.";
    handleDeviceError(p, ErrorNumber::outOfMemory);
    throw;
  }

  // Both new files are in place: the imported document is the one on disk now. Should its
  // load fail, this document stays, without its lines, rather than the one that was left.
  d.documentChanged = 0;
  forgetDocumentOnScreen(p);
  keepDocumentWithoutLines(p);
  // Should the backup stay beside the new files, the next import of this text replaces it.
  dropBackup(p.files.untrapped(), backup);
  showMessage(p, "");
  p.screen.locate(25, 1);
  p.screen.showCursor(true);
  selectPromptColors(p);
  d.windowFirst = 1;
  d.windowLast = d.lineCount;
  return Step::loadTextFile;
}

}  // namespace qv
