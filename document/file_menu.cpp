#include "document/file_menu.h"
#include "document/file_names.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "document/saving.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"
#include "shell/message_line.h"
#include "shell/program.h"

namespace qv {

namespace {

// The listing of all files holds 800 names, those of control and encoded text files 50.
constexpr std::size_t allFilesCapacity = 800;
constexpr std::size_t documentFilesCapacity = 50;

// Names stand in print zones of 14 columns; after the zone of column 57 a new row begins.
constexpr int zoneWidth = 14;
constexpr int lastZoneColumn = 57;

constexpr std::array<std::string_view, 7> excludedExtensions = {".EXE", ".COM", ".BAT", ".SYS",
                                                                ".PCX", ".QVF", ".ETF"};

// The last extension decides, compared in capitals: run.bat and notes.v2.qvf are never
// offered as text files (on DOS a name had one "." at most, so first and last were the same).
bool hasExcludedExtension(const std::string& name) {
  const std::string upper = upperCase(name);
  return std::any_of(excludedExtensions.begin(), excludedExtensions.end(),
                     [&](std::string_view extension) { return upper.ends_with(extension); });
}

// The names of a listing, up to its capacity, and how many more there were.
struct FileNameList {
  std::vector<std::string> names;
  std::size_t more = 0;
};

// The ordinary files of the current directory that match "*.*", "*.QVF" or "*.ETF", in the
// order of their names; the listing of all files leaves out programs, pictures and the
// program's own files.
FileNameList listFiles(Program& p, const std::string& pattern, std::size_t capacity) {
  FileNameList list;
  std::vector<std::string> found = p.files.list(pattern);
  for (std::string& name : found) {
    if (pattern == "*.*" && hasExcludedExtension(name)) continue;
    if (list.names.size() < capacity) {
      list.names.push_back(std::move(name));
    } else {
      ++list.more;
    }
  }
  return list;
}

// Writes the names one after another in print zones. A name of 14 characters or more takes
// as many zones as it needs, with at least one blank before the next name; a name that does
// not fit the rest of its row starts the next row, and one longer than a row is cut at
// column 80 with "~" as its last character. After the last zone the cursor goes on to the
// next row, so a full last row is followed by an empty one once the listing ends its row.
void printInZones(Program& p, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::string shown = nameInCp437(name);
    if (shown.size() > static_cast<std::size_t>(TextScreen::columns)) {
      shown.resize(TextScreen::columns);
      shown.back() = '~';
    }
    const int width = static_cast<int>(shown.size());
    if (p.screen.column() > 1 && p.screen.column() + width - 1 > TextScreen::columns)
      p.screen.newLine();
    p.screen.print(shown);
    const int after = p.screen.column();  // the column right after the name
    int next = 1;
    while (next <= after)
      next += zoneWidth;
    if (next > lastZoneColumn) {
      p.screen.newLine();
    } else {
      p.screen.locate(p.screen.row(), next);
    }
  }
}

// The rest of a listing, the ending of its last row and, for a listing over its capacity,
// the row that says how many names it leaves out.
void printListing(Program& p, const FileNameList& list, const std::vector<std::string>& shown) {
  printInZones(p, shown);
  if (list.more > 0) {
    if (p.screen.column() > 1) p.screen.newLine();
    // Code page 437 has no ellipsis character; three full stops stand for it.
    p.screen.print("... and " + std::to_string(list.more) + " more.");
  }
  p.screen.newLine();
}

// A control or encoded text file is shown without its extension: the name to type.
std::vector<std::string> withoutExtension(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  for (const std::string& name : names)
    shown.push_back(name.size() > 4 ? name.substr(0, name.size() - 4) : name);
  return shown;
}

// The typed answer without the blanks around it.
std::string trimmed(const std::string& answer) {
  const std::size_t first = answer.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return answer.substr(first, answer.find_last_not_of(' ') + 1 - first);
}

void emptyHistory(Document& d) {
  for (std::int32_t k = 1; k <= d.historyDepth; ++k)
    historyEntry(d, k) = HistoryEntry{};
  d.historyDepth = 0;
}

// The heading, the names without extension and the empty rows around them, for control
// files and encoded text files.
void showDocumentFiles(Program& p, const char* heading, const FileNameList& list) {
  p.screen.locate(1, 1);
  p.screen.newLine();
  printCentred(p, heading);
  p.screen.newLine();
  printListing(p, list, withoutExtension(list.names));
  p.screen.newLine();
}

Step newTextFile(Program& p) {
  p.fileContext = FileContext::listingAllFiles;
  clearLinks(p.document);
  emptyHistory(p.document);
  const FileNameList list = listFiles(p, "*.*", allFilesCapacity);
  p.fileContext = FileContext::none;
  p.screen.locate(1, 1);
  printCentred(p, "Files on disk are:");
  p.screen.newLine();
  printListing(p, list, list.names);
  return Step::askTextFileName;
}

Step existingControlFile(Program& p) {
  p.fileContext = FileContext::listingControlFiles;
  const FileNameList list = listFiles(p, "*.QVF", documentFilesCapacity);
  p.fileContext = FileContext::none;
  if (list.names.empty()) {
    p.screen.locate(10, 1);
    printCentred(p, "No Quorvane files found. Program aborting.");
    throw EndProgram{};
  }
  if (list.names.size() == 1) {
    p.document.controlFileName = list.names.front();
    p.document.controlFileFromLink = 0;
    emptyHistory(p.document);
    return Step::readControlFile;
  }
  showDocumentFiles(p, "Quorvane files found on disk are:", list);
  return Step::askControlFileName;
}

// A typed name without "." is completed with ".ETF". So is a name that the listing showed
// without its extension ("notes.v2" for notes.v2.etf) when only the completed name exists.
std::string encodedFileName(Program& p, const std::string& typed) {
  if (!hasExtension(typed)) return typed + ".ETF";
  if (!upperCase(typed).ends_with(".ETF") && !p.files.exists(typed) &&
      p.files.exists(typed + ".ETF"))
    return typed + ".ETF";
  return typed;
}

Step encodedTextFile(Program& p) {
  p.fileContext = FileContext::listingEncodedFiles;
  const FileNameList list = listFiles(p, "*.ETF", documentFilesCapacity);
  p.fileContext = FileContext::none;
  if (list.names.empty()) {
    p.screen.locate(10, 1);
    printCentred(p, "No encoded text files found. Program aborting.");
    throw EndProgram{};
  }
  std::string chosen;
  if (list.names.size() == 1) {
    chosen = list.names.front();
  } else {
    showDocumentFiles(p, "Encoded text files found on disk are:", list);
    p.screen.locate(p.screen.row(), 1);
    chosen = trimmed(askLine(p, "File name"));
    if (chosen.empty()) return Step::showFileTypeMenu;
  }
  p.chosenFileName = encodedFileName(p, chosen);
  emptyHistory(p.document);
  return Step::decodeEtf;
}

void showMenuScreen(Program& p) {
  p.screen.clearTextArea();
  p.screen.locate(8, 1);
  printCentred(p, "Select file type to load:");
  static constexpr const char* choices[] = {"1) New text file", "2) Existing Quorvane file",
                                            "3) Encoded text file", "4) Abort and exit program"};
  int row = 10;
  for (const char* choice : choices) {
    p.screen.locate(row++, 30);
    p.screen.print(choice);
  }
  p.screen.locate(15, 30);
  p.screen.print("File type? ");
  p.screen.showCursor(true);
}

}  // namespace

Step showFileTypeMenu(Program& p) {
  // Back from a prompt or a name that failed to open: the document the guard question
  // protects is the one that was open before, not what the failed attempt left behind.
  putBackDocumentOnScreen(p);
  cancelPendingMark(p);
  guardQuestion(p);         // unsaved changes are offered for saving before anything else
  keepDocumentOnScreen(p);  // until another document is open
  p.searchText.clear();
  showMessage(p, "");

  showMenuScreen(p);
  Key key;
  do {
    key = waitForKey(p);
  } while (key.extended() || key.character < '1' || key.character > '4');
  p.screen.clearTextArea();
  if (key.character == '4') {
    forgetDocumentOnScreen(p);
    p.quitByCommand = true;  // the user's own choice: nothing to keep on the terminal
    return Step::endProgram;
  }
  p.skipEtfQuestion = 0;
  p.fileType = key.character - '0';
  switch (p.fileType) {
    case 1:
      return newTextFile(p);
    case 2:
      return existingControlFile(p);
    default:
      return encodedTextFile(p);
  }
}

Step askTextFileName(Program& p) {
  const std::string answer = trimmed(askLine(p, "File name"));
  if (answer.empty()) return Step::showFileTypeMenu;
  p.chosenFileName = answer;
  return Step::examineTextFile;
}

Step askControlFileName(Program& p) {
  p.screen.locate(p.screen.row(), 1);
  const std::string answer = trimmed(askLine(p, "File name"));
  if (answer.empty()) return Step::showFileTypeMenu;
  Document& d = p.document;
  d.controlFileName = answer;
  d.controlFileFromLink = 0;
  clearLinks(d);
  emptyHistory(d);
  return Step::readControlFile;
}

}  // namespace qv
