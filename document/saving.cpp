#include "document/saving.h"

#include "document/control_file.h"
#include "document/etf.h"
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

}  // namespace

void saveDocument(Program& p) {
  const PendingLinkHidden hidden(p);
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
