#include "document/saving.h"

#include "document/control_file.h"
#include "document/etf.h"
#include "document/file_names.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

// Hides a link that waits for its destination from the writers for as long as it lives,
// whichever way the save is left (the error trap resumes elsewhere by throwing).
class PendingLinkHidden {
 public:
  explicit PendingLinkHidden(Program& p) : p_(p), hidden_(p.view.markPending != 0) {
    if (hidden_) --p_.document.linkCount;
  }
  ~PendingLinkHidden() {
    if (hidden_) ++p_.document.linkCount;
  }
  PendingLinkHidden(const PendingLinkHidden&) = delete;
  PendingLinkHidden& operator=(const PendingLinkHidden&) = delete;

 private:
  Program& p_;
  bool hidden_;
};

// The save ends here, before the file is touched, and the page comes back with the changes
// kept.
[[noreturn]] void refuseSave(Program& p, const std::array<std::string, 2>& rows) {
  soundBell(p);
  selectNormalColors(p);
  p.screen.clearTextArea();
  p.screen.locate(10, 1);
  for (const std::string& row : rows)
    printCentred(p, row);
  waitForSpaceBar(p, "");
  throw ResumeAt{Step::drawPage};
}

// A file named by a link word is written only when it lies inside the current directory; a
// file that is a symbolic link only when the link leads to a file there.
void refuseOutside(Program& p, const std::string& name) {
  if (p.document.controlFileFromLink != 0 && !p.files.insideCurrentDirectory(name))
    refuseSave(p, {"The file " + name + " lies outside this directory.",
                   "A link led to it, so it is not saved."});
  if (const auto rows = linkRefusal(p, name, name, "saved")) refuseSave(p, *rows);
}

// The text file whose links a control file on disk holds: its first line; empty when there is
// no such file.
std::string textFileOfControlFile(Program& p, const std::string& name) {
  if (!p.files.exists(name)) return "";
  const Handle h = p.files.openInput(name);
  const std::optional<std::string> first = p.files.readLineUpTo(h, p.files.longestName());
  p.files.close(h);
  return first.value_or("");
}

// Two text files may come to one control file name (a name given twice, a file renamed, two
// files whose names differ only in case): a control file that holds the links of another text
// file is replaced only when the author says so. The text files are told apart as files, not
// as names: BOOK.TXT named as book.txt is the same file, notes.txt beside NOTES.TXT is not. N
// gives the save up; the links stay marked as changed.
void askBeforeReplacingAnotherDocument(Program& p) {
  const Document& d = p.document;
  const std::string other = textFileOfControlFile(p, d.controlFileName);
  if (other.empty() || other == d.textFileName ||
      p.files.fileIdentity(other) == p.files.fileIdentity(d.textFileName))
    return;
  showMessage(p, d.controlFileName + " holds the links of " + other + ". Replace it (Y/N)?");
  for (;;) {
    const Key key = upperKey(waitForKey(p));
    if (key == charKey('Y')) return;
    if (key == charKey('N')) throw ResumeAt{Step::drawPage};
  }
}

}  // namespace

std::optional<std::array<std::string, 2>> linkRefusal(Program& p, const std::string& name,
                                                      const std::string& shown,
                                                      std::string_view done) {
  const std::string end = "so it is not " + std::string(done) + ".";
  switch (p.files.symbolicLinkOf(name)) {
    case SymbolicLink::none:
      return std::nullopt;
    case SymbolicLink::toFile:
      if (p.files.insideCurrentDirectory(name)) return std::nullopt;
      return std::array<std::string, 2>{"The file " + shown + " lies outside this directory.",
                                        "A symbolic link led to it, " + end};
    case SymbolicLink::toNothing:
      break;
  }
  return std::array<std::string, 2>{"The symbolic link " + shown + " leads to no file,", end};
}

void saveDocument(Program& p) {
  const PendingLinkHidden hidden(p);
  refuseOutside(p, p.document.controlFileName);
  askBeforeReplacingAnotherDocument(p);
  writeControlFile(p);
  p.document.documentChanged = 0;
  showMessage(p, "");
  p.screen.locate(25, 1);
  p.screen.showCursor(true);
  selectPromptColors(p);
  if (p.skipEtfQuestion) {
    p.skipEtfQuestion = 0;
    return;
  }
  if (!askYesNo(p, "Control file saved. Save encoded text file also")) return;
  refuseOutside(p, encodedFileNameOf(p.document.controlFileName));
  encodeEtf(p);
}

void guardQuestion(Program& p) {
  if (p.document.documentChanged == 0) return;
  showMessage(p, "File has been changed since last save. Save modified file (Y/N)?");
  for (;;) {
    const Key key = upperKey(waitForKey(p));
    if (key == charKey('Y')) {
      saveDocument(p);
      return;
    }
    if (key == charKey('N')) return;
  }
}

}  // namespace qv
