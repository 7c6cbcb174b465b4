#include "document/etf.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "document/backup_replace.h"
#include "document/control_file.h"
#include "document/etf_format.h"
#include "document/file_names.h"
#include "document/saving.h"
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

// The names an import works with, each the name of one file on disk: the text file and the
// control file as their names were resolved, once, before anything was written; the backup
// and the staged files formed from those names and taken exactly. So every step acts on the
// files that were resolved, and never on one whose name differs from theirs only in case.
struct ImportFiles {
  std::string text;
  std::string control;
  std::string backup;
  std::string stagedText;
  std::string stagedControl;
};

ImportFiles importFilesOf(const std::string& text, const std::string& control) {
  return ImportFiles{text, control, importBackupNameOf(text), stagedNameOf(text),
                     stagedNameOf(control)};
}

// Puts the staged files into place, each in one step: the staged text file over the text file
// (whose old contents the backup holds), the staged control file over the old one. The text
// file is never renamed away, so its name always stands for it. The first step may have been
// done already by a run that was cut off.
void commitStagedImport(Files& files, const ImportFiles& f) {
  if (files.existsExactly(f.stagedText)) files.replaceExactly(f.stagedText, f.text);
  files.replaceExactly(f.stagedControl, f.control);
}

// An import given up: the files are closed as the trap closes them (nothing half written is
// committed), the old text goes back if the new one had taken its place, and the staged files
// and the backup go. Should the old text not go back, the staged control file stays, so that
// the next open carries the import to its end instead.
void giveUpImport(Program& p, const ImportFiles& f) {
  Files& files = p.files.untrapped();
  p.files.discardAll();
  try {
    // With the control file staged and the text file no longer, the new text is in place.
    if (files.existsExactly(f.stagedControl) && !files.existsExactly(f.stagedText)) {
      if (!files.existsExactly(f.backup)) {
        files.removeExactly(f.text);  // there was no old text file
      } else if (!restoreFromBackup(files, f.text, f.backup)) {
        return;  // the staged control file stays for the next open
      }
    }
    if (files.existsExactly(f.stagedControl)) files.removeExactly(f.stagedControl);
    if (files.existsExactly(f.stagedText)) files.removeExactly(f.stagedText);
    if (files.existsExactly(f.backup)) files.removeExactly(f.backup);
  } catch (const DeviceError&) {
    // Nothing more can be done here: the next open finds what is left.
  }
}

// The file an import changes for a name it has resolved: that file or, when it is a symbolic
// link that may be written through (to a file inside the current directory), the file the link
// leads to. The backup, the staged files and their renames are then made beside that file and
// under its name, so the link stays a link and leads to the new file, and each replace is still
// one rename in one directory. The import and the finishing of one cut off by a crash find the
// same files so. A link that may not be written through stands for itself (the import refuses
// it before anything is written).
std::string changedFileOf(Program& p, Files& files, const std::string& path) {
  if (files.symbolicLinkOf(path) != SymbolicLink::toFile || linkRefusal(p, path, path, "modified"))
    return path;
  return files.writtenFileOf(path);
}

// The file an import changes for a name, as above; the name itself when several match it in
// different cases (the open that follows says so).
std::string fileOnDisk(Program& p, const std::string& name) {
  Files& files = p.files.untrapped();
  try {
    return changedFileOf(p, files, files.pathOf(name));
  } catch (const DeviceError&) {
    return name;
  }
}

// A text file or control file that is a symbolic link is imported through it only when it
// leads to a file inside the current directory; otherwise the import is refused, as one that
// names a file outside, before anything is written.
void refuseLinkedFile(Program& p, const std::string& name) {
  const auto rows = linkRefusal(p, name, name, "modified");
  if (!rows) return;
  soundBell(p);
  for (const std::string& row : *rows)
    printCentred(p, row);
  printCentred(p, "Program aborting.");
  throw EndProgram{};
}

[[noreturn]] void abortDecoding(Program& p) {
  p.screen.newLine();
  printCentred(p, "You must edit the ETF file so that it conforms to Quorvane standards.");
  printCentred(p, "Program aborting to allow correction of file.");
  throw EndProgram{};  // the import gives up as it ends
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

// The marker loop over every line of the encoded text file given by `reads`, writing the
// rebuilt text file. A line that cannot be decoded ends in the warning and the abort, or, with
// `quiet`, in false (part of the file written).
bool decodeLines(Program& p, const SequentialLineReader::Read& reads, Handle output,
                 const EtfDestinations& destinations, bool quiet = false) {
  EtfDecoder decoder;
  SequentialLineReader lines(reads);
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
      if (!quiet) {
        decodeMarkedLine(p, line, decoder, destinations);
      } else if (decodeEtfLine(line, p.document, destinations, decoder) != EtfLineResult::ok) {
        return false;
      }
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
  return true;
}

// The import in one pass over the encoded text file: its lines are decoded as they are read
// while the target markers are noted from the same bytes, and the links get their destinations
// at the end. Until then each key stands for itself, so every link is kept, its key where its
// destination goes; one whose key no target marker carries then goes, as the two passes (the
// destinations first, then the lines) never make it. So the one pass gives what they give,
// unless a line cannot be decoded or the table fills (with links that might go): false then,
// with part of the file written and nothing told, and the two passes tell what is wrong.
bool decodeInOnePass(Program& p, Handle input, Handle output) {
  EtfDestinations keys;
  for (std::size_t k = 0; k < keys.firstLine.size(); ++k)
    keys.firstLine[k] = static_cast<std::int32_t>(k + 1);
  EtfDestinations destinations;
  EtfDestinationNoter noter(destinations);
  const SequentialLineReader::Read reads = [&](std::span<std::uint8_t> into) {
    const std::size_t got = p.files.read(input, into);
    noter.note(into.first(got));
    return got;
  };
  if (!decodeLines(p, reads, output, keys, true)) return false;
  // Target markers after the end of the text (a 1Ah) count too.
  while (const std::size_t got = p.files.read(input, noter.room()))
    noter.added(got);
  noter.finish();
  Document& d = p.document;
  std::int32_t kept = 0;
  for (std::int32_t n = 1; n <= d.linkCount; ++n) {
    Link l = link(d, n);
    const std::int32_t target = destinations.firstLine[static_cast<std::size_t>(l.linkTarget)];
    if (target == 0) continue;
    l.linkTarget = target - 1;
    link(d, ++kept) = l;
  }
  for (std::int32_t n = kept + 1; n <= d.linkCount; ++n)
    link(d, n) = Link{};
  d.linkCount = kept;
  return true;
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
  const std::string control = fileOnDisk(p, controlFileName);
  if (!p.files.existsExactly(stagedNameOf(control))) return;
  const std::string textName = textFileNamedBy(p.files, stagedNameOf(control));
  // The text file was never renamed away, so its name finds it as it found it for the import.
  const ImportFiles f = importFilesOf(fileOnDisk(p, textName), control);
  commitStagedImport(p.files, f);
  // Should the backup of the old text stay, the next import of this text replaces it.
  dropBackup(p.files.untrapped(), f.backup);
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
  p.screen.locate(10, 1);
  refuseLinkedFile(p, d.controlFileName);
  if (!p.files.exists(d.controlFileName)) {
    soundBell(p);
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
  if (!d.textFileName.empty()) refuseLinkedFile(p, d.textFileName);
  // Each name is resolved here, once: several files of one name in different cases, and none
  // of exactly that name, are told of and nothing is written. A link is followed to the file it
  // leads to.
  const ImportFiles f = importFilesOf(
      d.textFileName.empty() ? "" : changedFileOf(p, p.files, p.files.pathOf(d.textFileName)),
      changedFileOf(p, p.files, p.files.pathOf(d.controlFileName)));
  // A document from elsewhere must not make the decoder rename or write files outside the
  // current directory, by a path or through a symbolic link.
  // Each is told by the name it has in the document.
  const std::pair<std::string, std::string> written[] = {
      {f.text, d.textFileName},
      {f.stagedText, stagedNameOf(d.textFileName)},
      {f.stagedControl, stagedNameOf(d.controlFileName)},
      {f.backup, importBackupNameOf(d.textFileName)}};
  for (const auto& [file, shown] : written) {
    if (d.textFileName.empty() || p.files.insideCurrentDirectory(file)) continue;
    soundBell(p);
    printCentred(p, "The text file " + shown + " lies outside this directory.");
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
    // The staged files' bytes are synced as each is closed; their names (and the backup's)
    // last with one sync of their directory once the staged control file has its name, before
    // either takes the place of an old file.
    p.files.holdDirectorySyncs();
    const auto open = [&] {
      p.fileContext = FileContext::encodedTextFile;
      const Handle input = p.files.openBinary(p.etfFileName);
      const Handle output = p.files.openOutputExactly(f.stagedText);
      p.fileContext = FileContext::none;
      return std::pair{input, output};
    };
    auto [input, output] = open();
    if (!decodeInOnePass(p, input, output)) {
      // Two passes over the file, each through a fixed buffer: the destinations over the raw
      // bytes, then the lines, into a new staged file.
      p.files.discardAll();
      p.files.holdDirectorySyncs();
      clearLinks(d);
      std::tie(input, output) = open();
      EtfDestinations destinations;
      noteEtfDestinations(readsOf(p, input), destinations);
      p.files.seek(input, 0);
      decodeLines(p, readsOf(p, input), output, destinations);
    }
    p.files.close(input);
    // Closing commits the staged text file; a full disk or a failed write shows here at the
    // latest.
    p.files.close(output);
    // The old text is kept whole under the backup name before anything takes its place (an
    // older backup without a text file to go with it is of no use).
    if (p.files.existsExactly(f.text)) {
      keepInBackup(p.files, f.text, f.backup);
    } else if (p.files.existsExactly(f.backup)) {
      p.files.removeExactly(f.backup);
    }
    writeControlFile(p, f.stagedControl);
    p.files.syncHeldDirectories();
    commitStagedImport(p.files, f);
  } catch (const EndProgram&) {
    giveUpImport(p, f);
    throw;
  } catch (const ResumeAt&) {
    giveUpImport(p, f);
    p.fileContext = FileContext::none;
    p.view.noticeText = p.etfFileName + " was not imported; " + d.textFileName + " and " +
                        d.controlFileName + " are unchanged.";
    throw ResumeAt{Step::drawPageAtColumnOne};
  } catch (const std::bad_alloc&) {
    // An encoded file too large for the memory there is: nothing is imported, and the trap
    // says so in words.
    giveUpImport(p, f);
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
  dropBackup(p.files.untrapped(), f.backup);
  showMessage(p, "");
  p.screen.locate(25, 1);
  p.screen.showCursor(true);
  selectPromptColors(p);
  d.windowFirst = 1;
  d.windowLast = d.lineCount;
  return Step::loadTextFile;
}

}  // namespace qv
