#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct Program;

/// One link of the link table.
struct Link {
  std::int32_t linkLine = 0;         ///< document line that holds the link word
  std::int16_t linkFirstColumn = 0;  ///< column of its first character
  std::int16_t linkLastColumn = 0;   ///< column of its last character
  std::int32_t linkTarget = 0;       ///< destination line - 1: the topOffset to go to
};

/// One place of the back history; `historyFile` is empty for a line entry and holds the
/// control file name (capitals, ".QVF") for a document entry.
struct HistoryEntry {
  std::int32_t historyTop = 0;
  std::string historyFile;
  std::int32_t historyFileFromLink = 0;  ///< -1 when a link word named historyFile
};

/// The hypertext that is open: a window of at most 750 lines of the text file, where each line
/// starts, the link table, the back history and the reading position.
struct Document {
  static constexpr std::int32_t windowCapacity = 750;
  static constexpr std::int32_t maxLineOffsets = 32766;
  static constexpr std::int32_t maxLinks = 2000;
  static constexpr std::int32_t maxHistory = 2000;
  static constexpr std::int32_t checkpointSpacing = 4096;

  std::string controlFileName;
  /// -1 when controlFileName was taken from a document (a link word), 0 when the user gave it:
  /// a name from a document is written only when it leads inside the current directory.
  std::int32_t controlFileFromLink = 0;
  std::string textFileName;
  std::int32_t lineCount = 0;
  std::int32_t topOffset = 0;  ///< document lines above screen row 1
  std::int32_t documentChanged = 0;

  std::vector<std::string> windowLines;  ///< slot s (1-750) is windowLines[s - 1]
  std::int32_t windowFirst = 1;
  std::int32_t windowLast = 0;

  std::vector<std::int32_t> lineOffsets;  ///< 1-based byte position of line i is lineOffsets[i - 1]
  std::int32_t lineOffsetCount = 0;

  std::vector<Link> links;  ///< link k (1-2000) is links[k - 1]
  std::int32_t linkCount = 0;

  /// Entry k (1-2000) is history[k - 1]; historyEntry makes the entries as far as they are used.
  std::vector<HistoryEntry> history;
  std::int32_t historyDepth = 0;

  /// Checkpoints beyond the line-position table: entry i (from 0) is the byte position,
  /// counted from 0, of line maxLineOffsets + (i + 1) * checkpointSpacing. The loads and every
  /// later pass forward over the text (End, search, the reloads and their skips) gather them
  /// in order, so a reload after line 32766 reads forward over fewer than checkpointSpacing
  /// lines. One entry per 4096 lines of at most lineCount: about 34 KB for 1 GB of
  /// 60-character lines, 4 MB for the longest document (2^31 - 1 lines). Loads empty it.
  std::vector<std::int64_t> lineCheckpoints;
};

/// Empties the document: 750 empty slots, 2000 empty link records and an empty back history.
void createEmptyDocument(Document& document);
/// Clears every link record and sets linkCount to 0.
void clearLinks(Document& document);

inline Link& link(Document& d, std::int32_t k) {
  return d.links[static_cast<std::size_t>(k - 1)];
}
inline const Link& link(const Document& d, std::int32_t k) {
  return d.links[static_cast<std::size_t>(k - 1)];
}
/// Entry k of the back history, made (empty) with those before it when it is first used.
inline HistoryEntry& historyEntry(Document& d, std::int32_t k) {
  const auto index = static_cast<std::size_t>(k - 1);
  if (index >= d.history.size()) d.history.resize(index + 1);
  return d.history[index];
}

/// The document line shown on screen row r: topOffset + r.
std::int32_t lineOnRow(const Document& d, std::int32_t row);
/// The window slot of line n; only for lines from windowFirst to windowLast.
std::int32_t slotOf(const Document& d, std::int32_t line);
/// The text of line n from its slot; empty for a line that the window does not hold.
const std::string& lineText(const Document& d, std::int32_t line);
/// True when the link leads to its own line: its word names a program or a document.
bool isFileLink(const Document& d, std::int32_t k);

/// A line and the byte position, counted from 0, at which it starts.
struct LineStart {
  std::int32_t line;
  std::int64_t position;
};
/// The nearest line at or before `line` (1 to lineCount) whose position is known, from the
/// line-position table or a checkpoint.
LineStart knownLineStart(const Document& d, std::int32_t line);
/// The line whose position is the next checkpoint to gather.
inline std::int64_t nextCheckpointLine(const Document& d) {
  return Document::maxLineOffsets +
         static_cast<std::int64_t>(d.lineCheckpoints.size() + 1) * Document::checkpointSpacing;
}
/// Keeps the position of a line (at most lineCount) that a pass forward over the text has
/// reached, when it is the next checkpoint to gather.
inline void noteLineStart(Document& d, std::int64_t line, std::int64_t position) {
  if (line == nextCheckpointLine(d)) d.lineCheckpoints.push_back(position);
}
/// Drops a link that waits for its destination and puts the command bar back as the legend,
/// without drawing; does nothing when no mark is pending. Every load of another document
/// calls it first, so that no loaded or saved table holds a link without a destination.
void cancelPendingMark(Program& p);

/// The opening of another document begins: keeps the document on the screen (unless one is
/// kept already), so that a failed open can put it back.
void keepDocumentOnScreen(Program& p);
/// Keeps the document as it is but without the lines of its window and their positions, for
/// a document whose files are in place but whose text is not loaded yet.
void keepDocumentWithoutLines(Program& p);
/// The other document is open (or its files are written): the kept one is no longer needed.
void forgetDocumentOnScreen(Program& p);
/// A failed open: the kept document comes back, with its names, links, window and changes;
/// the back history stays as it is, as it belongs to the program. Does nothing when none is
/// kept.
void putBackDocumentOnScreen(Program& p);

/// The reload test before a drawing: reloads the window when the rows to be drawn need lines
/// outside it.
void prepareWindow(Program& p);
/// Re-reads the window around topOffset from the text file.
void reloadWindow(Program& p);

}  // namespace qv
