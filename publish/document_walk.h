#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/links.h"
#include "document/control_file.h"
#include "platform/command_interpreter.h"
#include "platform/files.h"

namespace qv {

/// A problem a reader of the hypertext would meet, at a place of a file: line and column
/// from 1, as compilers report them.
struct Problem {
  /// An error is what the reader would meet; a note only helps to put one right, and is not
  /// counted as a problem.
  enum class Kind { error, note };
  std::string file;
  std::int64_t line = 1;
  std::int64_t column = 1;
  std::string message;
  Kind kind = Kind::error;
};

/// One link of a walked document and what following it does.
struct WalkedLink {
  std::int32_t index = 0;  ///< its number in the link table, from 1
  Link link;
  std::string word;  ///< its word as the jump takes it; empty when its place is not in the text
  std::string text;  ///< its characters as they stand in the text; empty likewise
  LinkKind kind = LinkKind::line;
  /// The file it names: the picture's name, the control file as the reader opens it
  /// (document links), the command line (program links).
  std::string target;
  std::string targetPath;          ///< the file on disk that a picture's target stands for
  std::size_t targetDocument = 0;  ///< index into Walk::documents of a document link's target
  bool placed = false;             ///< its line and columns lie in the text
  bool broken = false;             ///< it has a problem of its own
  std::string problem;             ///< the first of them
};

/// How far the reader gets with a control file.
enum class DocumentState {
  opened,       ///< the document is shown
  missing,      ///< the control file cannot be opened
  refused,      ///< the control file does not have the layout
  textMissing,  ///< its text file cannot be opened
  textRefused,  ///< its text file breaks the loader's line rules
};

/// At most this many lines of one text file that break the line rules are reported one by
/// one; the rest are counted in one more report.
inline constexpr std::size_t listedLineProblems = 1000;

/// A control file reached from the named one, and what the readers made of it.
struct WalkedDocument {
  std::string controlFile;  ///< as the reader opens it: capitals, ".QVF"
  std::string path;         ///< the file on disk that the name stands for
  DocumentState state = DocumentState::missing;
  std::string reason;  ///< why it is not opened, for the links that lead to it
  ControlFileContents contents;
  std::string textPath;  ///< the text file on disk
  /// The lines that the reader shows: the text's, up to lineCount.
  std::int64_t shownLines = 0;
  /// Where the text of a shown line that a link is on stands in linkLineTexts.
  struct LinkLinePlace {
    std::int64_t line = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  /// The texts of the shown lines that links are on, and of no others, one after another, and
  /// their places in line order: the walk keeps no more of a text than its link table needs (at
  /// most 2000 lines of at most 79 characters), in two blocks rather than one for each line, and
  /// only until the links are checked.
  std::string linkLineTexts;
  std::vector<LinkLinePlace> linkLinePlaces;
  /// The first shown line that holds more than blanks (a page's title), empty when none does.
  std::string titleLine;
  /// Lines that break the line rules beyond those reported one by one.
  std::int64_t unlistedLineProblems = 0;
  std::vector<WalkedLink> links;  ///< in table order; none kept by a walk for the problems alone
  std::vector<Problem> problems;  ///< in the order found, notes among them
};

/// A problem as --check prints it, as compilers print theirs: "FILE:LINE:COLUMN: error:
/// message" (or "note:") and a line end.
std::string problemLine(const Problem& problem);

/// The documents reachable from a control file through document links, each once, in the
/// order they are reached (the named one first).
struct Walk {
  std::vector<WalkedDocument> documents;
  std::size_t problemCount() const;  ///< the errors
};

/// The name given cannot be read at all.
struct UnreadableName : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Walks the hypertext from a name given as on the command line (with or without ".QVF"),
/// with the program's own readers: the control-file reader, the loader's line cutting and
/// rules, the jump's link kinds, the picture header reader and the names as the file services
/// match them. Names are relative to the current directory, as the reader opens them. Throws
/// UnreadableName when the name is not a control file's or its file cannot be opened. Files are
/// reached through `files` only, programs looked for through `interpreter`.
/// What a walk keeps of the links it checks: all of them for the export, none (only their
/// problems) for the check, which so writes 2000 of them to no memory.
enum class KeptLinks { all, none };
Walk walkDocuments(Files& files, CommandInterpreter& interpreter, const std::string& name,
                   KeptLinks kept = KeptLinks::all);
/// walkDocuments for the command line: nothing, with the reason written to `err`, when the
/// name cannot be read.
std::optional<Walk> walkOrExplain(Files& files, CommandInterpreter& interpreter,
                                  const std::string& name, std::ostream& err,
                                  KeptLinks kept = KeptLinks::all);

}  // namespace qv
