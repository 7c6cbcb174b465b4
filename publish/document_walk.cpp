/*
 * Walks a hypertext breadth first from one control file and gathers the problems met on the way. A
 * Walker reads a document when a link first names it: the control file, then its text, of which it
 * keeps the title and the lines that links stand on. Documents that open are queued, and run()
 * takes them off one at a time to check their links, which may read and queue further documents.
 * The results gather in one Walk, whose vector can grow during a link check, so documents are
 * addressed by index across such steps. walkOrExplain turns an unreadable name into a message.
 */
#include "publish/document_walk.h"

#include "document/file_names.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>

#include "document/text_import.h"
#include "pictures/picture_reader.h"
#include "platform/device_error.h"
#include "platform/text/cp437.h"
#include "platform/text/line_rules.h"
#include "shell/startup.h"

namespace qv {

namespace {

// The control-file line that holds field `field` (0 line, 1 first column, 2 last column,
// 3 target) of link n.
std::int64_t recordLine(std::int32_t n, int field) {
  return 4 + 4 * (static_cast<std::int64_t>(n) - 1) + field;
}

std::string linkName(const WalkedLink& l) {
  return "link " + std::to_string(l.index);
}

// A word of the text as the screen shows it: its code page 437 glyphs, so that no byte of it
// is a control character.
std::string shown(const std::string& word) {
  return cp437Glyphs(word);
}

std::string quoted(const std::string& word) {
  return "\"" + shown(word) + "\"";
}

std::string lineCountText(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " line" : " lines");
}

// Columns 3 and 3 give "column 3"; 3 and 7 give "columns 3 to 7".
std::string columnsText(std::int64_t first, std::int64_t last) {
  if (first == last) return "column " + std::to_string(first);
  return "columns " + std::to_string(first) + " to " + std::to_string(last);
}

// Where a link stands in the text: its word when its place is in the text, its line and
// columns.
std::string linkPlace(const WalkedLink& l) {
  // The text is filled in right after placed is set, so a link reported before its columns have
  // passed is described by its numbers alone.
  return (l.placed ? quoted(l.text) + ", " : std::string()) + "line " +
         std::to_string(l.link.linkLine) + ", " +
         columnsText(l.link.linkFirstColumn, l.link.linkLastColumn);
}

// A destination or a place that lies outside lines 1 to `shown`.
std::string outsideText(std::int64_t line, std::int64_t shown) {
  return line < 1 ? "before line 1" : "beyond the document's " + lineCountText(shown);
}

// Holds the state of one walk. run() moves the result out at its end, so a Walker serves for a
// single run.
class Walker {
 public:
  Walker(Files& files, CommandInterpreter& interpreter, KeptLinks kept)
      : files_(files), interpreter_(interpreter), kept_(kept) {}

  Walk run(const std::string& name) {
    const std::optional<std::string> document = documentNameOf(name);
    if (!document)
      throw UnreadableName(name.empty() ? "no control file named"
                                        : name + " is not the name of a control file (.QVF)");
    const std::string controlFile = controlFileNameOf(*document);
    try {
      // Opened and closed again just to see that it can be. A missing control file adds no problem
      // of its own in read(), so without this test a wrong name would give a walk with nothing to
      // report.
      files_.close(files_.openInput(controlFile));
    } catch (const DeviceError& error) {
      throw UnreadableName("cannot open " + controlFile + ": " + error.what());
    }
    documentFor(controlFile);
    // The loop ends even when documents link back to each other, because documentFor queues a file
    // only the first time it meets it.
    while (!pending_.empty()) {
      const std::size_t index = pending_.front();
      pending_.pop_front();
      checkLinks(index);
    }
    return std::move(walk_);
  }

 private:
  // The document of a control file, read the first time it is named.
  std::size_t documentFor(const std::string& controlFile) {
    // One file is one document, whatever name leads to it.
    const std::string path = pathOf(controlFile);
    const std::string identity = identityOf(controlFile, path);
    if (const auto known = byFile_.find(identity); known != byFile_.end()) return known->second;
    const std::size_t index = walk_.documents.size();
    // The index is noted before the document is appended. It stays right because read() adds no
    // documents itself; a change that made it follow links would break this.
    byFile_.emplace(identity, index);
    WalkedDocument d;
    d.controlFile = controlFile;
    d.path = path;
    read(d);
    walk_.documents.push_back(std::move(d));
    // A document that did not open stays in the walk with its reason, but its links are never
    // checked.
    if (walk_.documents[index].state == DocumentState::opened) pending_.push_back(index);
    return index;
  }

  // Leaves the outcome in d.state and d.reason. The reason is worded to follow a comma in the
  // report of a link, hence its "which" or "whose".
  void read(WalkedDocument& d) {
    Handle file = 0;
    try {
      file = files_.openInput(d.controlFile);
    } catch (const DeviceError& error) {
      // No problem is recorded here: the link that named the file reports it, using this reason.
      d.state = DocumentState::missing;
      d.reason = "which " + whyNotOpened(error);
      return;
    }
    try {
      d.contents = readControlFileContents(files_, file);
      files_.close(file);
    } catch (const ControlFileRefusal& refusal) {
      // The exception skipped the close above, so the handle is still open. The walker has no
      // other file in use at this point, which makes closing all of them acceptable.
      files_.closeAll();
      d.state = DocumentState::refused;
      d.reason = "which the reader refuses: line " + std::to_string(refusal.lineNumber) + ": " +
                 refusal.what;
      d.problems.push_back(
          {d.path, refusal.lineNumber, 1, "the reader refuses this control file: " + refusal.what});
      return;
    } catch (const DeviceError& error) {
      files_.closeAll();
      d.state = DocumentState::refused;
      d.reason = std::string("which cannot be read: ") + error.what();
      d.problems.push_back({d.path, 1, 1, std::string("cannot be read: ") + error.what()});
      return;
    }
    readText(d);
  }

  // Checks the whole text in one pass and keeps the few lines that checkLinks needs. Breaks of the
  // line rules do not stop the pass, so they are all reported or counted before the state is
  // settled at the end.
  void readText(WalkedDocument& d) {
    const std::string& textName = d.contents.textFileName;
    d.textPath = pathOf(textName);
    Handle file = 0;
    try {
      file = files_.openBinary(textName);
    } catch (const DeviceError& error) {
      d.state = DocumentState::textMissing;
      d.reason = "whose text file " + textName + " " + whyNotOpened(error);
      d.problems.push_back({d.path, 1, 1, "the text file " + textName + " " + whyNotOpened(error)});
      return;
    }
    std::int64_t textLines = 0;
    bool refused = false;
    std::optional<Problem> lfHint;     // given after the errors
    std::vector<std::int64_t> wanted;  // the lines the links are on, in order
    wanted.reserve(d.contents.links.size());
    // Links outside the declared line count are left out; checkLink rejects them before it asks
    // for their text.
    for (const Link& k : d.contents.links)
      if (k.linkLine >= 1 && k.linkLine <= d.contents.lineCount) wanted.push_back(k.linkLine);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    d.linkLinePlaces.reserve(wanted.size());
    d.linkLineTexts.reserve(wanted.size() * (longestLine + 1));  // taken as the lines come
    std::size_t listed = 0;
    std::int64_t firstUnlisted = 0;
    const auto report = [&](Problem problem) {
      if (listed < listedLineProblems) {
        ++listed;
        // The post-increment makes the condition true for the first break past the limit alone,
        // whose line the closing report then gives. One line can use up two reports, one for its
        // length and one for a TAB.
        d.problems.push_back(std::move(problem));
      } else if (d.unlistedLineProblems++ == 0) {
        firstUnlisted = problem.line;
      }
    };
    try {
      // Only the lines the links are on, the lines up to the title's and those that break the
      // rules are looked at; the others are counted.
      const auto nextWanted = [&](std::int64_t cut) -> std::int64_t {
        if (cut < 1 || (d.titleLine.empty() && cut < d.contents.lineCount)) return cut + 1;
        const auto next = std::upper_bound(wanted.begin(), wanted.end(), cut);
        return next == wanted.end() ? std::numeric_limits<std::int64_t>::max() : *next;
      };
      // Inside the callback textLines is the number of the line at hand; this assignment replaces
      // it with the total once the pass is over.
      textLines =
          countTextLines(files_, file, nextWanted, [&](std::int64_t number, const CutLine& line) {
            textLines = number;
            if (line.length > static_cast<std::int64_t>(longestLine)) {
              report({d.textPath, textLines, 80,
                      "the line is " + std::to_string(line.length) +
                          " characters long; the reader takes at most " +
                          std::to_string(longestLine)});
            }
            if (line.hasTab) {
              // When the text at hand does not contain the TAB, column 1 is reported.
              const std::size_t tab = line.text.find('\t');
              report({d.textPath, textLines,
                      tab == std::string_view::npos ? 1 : std::int64_t(tab) + 1,
                      "the line holds a TAB character"});
            }
            // The cutter cuts at CR LF only, so an LF in a line is an LF alone; in the first line
            // it means that the file's lines end in LF.
            if (const std::size_t lf = line.text.find('\n');
                textLines == 1 && lf != line.text.npos) {
              lfHint = Problem{d.textPath, textLines, std::int64_t(lf) + 1,
                               "the lines of " + textName +
                                   " end in LF alone, where the reader wants CR LF; opened as a "
                                   "new text file (1 in the file-type menu), it is offered a "
                                   "repair",
                               Problem::Kind::note};
            }
            // Once set, this stays set, so later good lines cannot clear it.
            refused = refused || loaderRefuses(line);
            if (textLines <= d.contents.lineCount) {
              if (std::binary_search(wanted.begin(), wanted.end(), textLines)) {
                // The place must be recorded before the text is appended, since the current size
                // is the offset at which the text will begin. Lines arrive in rising order, which
                // keeps the places sorted for linkLineText.
                d.linkLinePlaces.push_back({textLines, d.linkLineTexts.size(), line.text.size()});
                d.linkLineTexts += line.text;
              }
              if (d.titleLine.empty() &&
                  !std::all_of(line.text.begin(), line.text.end(), showsAsBlank))
                d.titleLine = line.text;
            }
          });
      // A count of 10 over a text of 7 lines shows 7, a count of 5 shows 5, and a negative count
      // shows none. Link lines and targets are later measured against this figure.
      d.shownLines = std::min<std::int64_t>(textLines, std::max(0, d.contents.lineCount));
      files_.close(file);
    } catch (const DeviceError& error) {
      files_.closeAll();
      d.state = DocumentState::textMissing;
      d.reason = "whose text file " + textName + " cannot be read";
      d.problems.push_back({d.textPath, 1, 1, std::string("cannot be read: ") + error.what()});
      return;
    }
    // This closing report is an error too and counts as one problem: 1003 breaks give 1000 reports
    // and one that speaks of 3 more.
    if (d.unlistedLineProblems > 0)
      d.problems.push_back({d.textPath, firstUnlisted, 1,
                            "and from here on " + std::to_string(d.unlistedLineProblems) +
                                " more breaks of the line rules, not listed one by one"});
    // A wrong count is a problem but does not refuse the document; its links are still checked
    // against shownLines.
    if (textLines != d.contents.lineCount)
      d.problems.push_back({d.path, 2, 1,
                            "the line count is " + std::to_string(d.contents.lineCount) +
                                ", but the text file " + textName + " has " +
                                lineCountText(textLines)});
    if (lfHint) d.problems.push_back(*lfHint);
    if (refused) {
      d.state = DocumentState::textRefused;
      d.reason = "whose text file " + textName + " breaks the line rules";
      return;
    }
    d.state = DocumentState::opened;
  }

  // The links that stand on the same line as others: for each link (by its number from 1), the
  // first link in table order on its line and the next one after it there (0 for none), so that
  // a link is compared with those only (2000 links on as many lines are 2000 comparisons, not
  // two million).
  struct SameLine {
    // Both vectors have one element more than there are links, so that link numbers index them
    // directly and 0 can mean "none".
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> next;
  };

  static SameLine sameLineOf(const std::vector<Link>& links) {
    std::vector<std::int32_t> order(links.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = static_cast<std::int32_t>(i + 1);
    const auto lineOf = [&](std::int32_t n) {
      return links[static_cast<std::size_t>(n - 1)].linkLine;
    };
    // The sort has to be stable: links of one line then keep their table order, so following next
    // always leads to a higher number.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t a, std::int32_t b) { return lineOf(a) < lineOf(b); });
    SameLine same{std::vector<std::int32_t>(links.size() + 1, 0),
                  std::vector<std::int32_t>(links.size() + 1, 0)};
    for (std::size_t i = 0; i < order.size(); ++i) {
      const bool starts = i == 0 || lineOf(order[i - 1]) != lineOf(order[i]);
      // A link that does not start a line copies the entry of the one before it in the order,
      // which this loop has already filled.
      same.first[static_cast<std::size_t>(order[i])] =
          starts ? order[i] : same.first[static_cast<std::size_t>(order[i - 1])];
      if (!starts) same.next[static_cast<std::size_t>(order[i - 1])] = order[i];
    }
    return same;
  }

  // The links of a document in table order. Once they are checked, the texts of their lines go.
  void checkLinks(std::size_t index) {
    const std::int32_t linkCount = walk_.documents[index].contents.linkCount;
    // This holds link numbers and no references into the document, so it stays valid when the
    // vector of documents grows during the loop.
    const SameLine same = sameLineOf(walk_.documents[index].contents.links);
    if (kept_ == KeptLinks::all)
      walk_.documents[index].links.reserve(static_cast<std::size_t>(std::max(linkCount, 0)));
    // checkLink reads the table at n - 1, so contents.links must hold linkCount entries. A count
    // of zero or less skips the loop.
    for (std::int32_t n = 1; n <= linkCount; ++n) {
      WalkedLink l = checkLink(index, n, same);
      // The document is looked up again here, because checkLink may have appended one and moved
      // the rest.
      if (kept_ == KeptLinks::all) walk_.documents[index].links.push_back(std::move(l));
    }
    WalkedDocument& d = walk_.documents[index];
    // Swapping with an empty temporary gives the memory back, where clear() could keep the
    // capacity.
    std::string().swap(d.linkLineTexts);
    std::vector<WalkedDocument::LinkLinePlace>().swap(d.linkLinePlaces);
  }

  // The text of a shown line that a link is on.
  static std::string_view linkLineText(const WalkedDocument& d, std::int64_t line) {
    // The view returned points into linkLineTexts, so it must not be used after documents are
    // added or the texts are dropped.
    const auto place = std::lower_bound(
        d.linkLinePlaces.begin(), d.linkLinePlaces.end(), line,
        [](const WalkedDocument::LinkLinePlace& p, std::int64_t n) { return p.line < n; });
    // checkLink asks only for lines from 1 to shownLines that a link is on, and those were kept by
    // readText. Getting here means that the two have come to disagree.
    if (place == d.linkLinePlaces.end() || place->line != line)
      throw std::logic_error("no text kept for line " + std::to_string(line));
    return std::string_view(d.linkLineTexts).substr(place->offset, place->length);
  }

  // Tests run from the line to the columns to the target, and a bad place ends the check, since
  // the later steps need the link's characters. An overlap does not end it, so one link can have
  // several problems.
  WalkedLink checkLink(std::size_t index, std::int32_t n, const SameLine& same) {
    WalkedLink l;
    l.index = n;
    l.link = walk_.documents[index].contents.links[static_cast<std::size_t>(n - 1)];
    // Each message goes to the document's problems, but only the first is kept in the link. The
    // document is found by index on each call, because checkDocument may have moved the vector
    // since d was taken.
    const auto report = [&](int field, const std::string& message) {
      walk_.documents[index].problems.push_back(
          {walk_.documents[index].path, recordLine(n, field), 1,
           linkName(l) + " (" + linkPlace(l) + ") " + message});
      if (!l.broken) l.problem = message;
      l.broken = true;
    };
    const WalkedDocument& d = walk_.documents[index];
    const std::int64_t shown = d.shownLines;
    const Link& k = l.link;
    if (k.linkLine < 1 || k.linkLine > shown) {
      report(0, "is " + outsideText(k.linkLine, shown));
      return l;
    }
    const std::string_view text = linkLineText(d, k.linkLine);
    if (k.linkFirstColumn < 1) {
      report(1, "begins before column 1");
      return l;
    }
    if (k.linkLastColumn < k.linkFirstColumn) {
      report(2, "ends before it begins");
      return l;
    }
    // Columns count from 1 and the last is included, so a last column equal to the length is still
    // inside the line.
    if (k.linkLastColumn > static_cast<std::int64_t>(text.size())) {
      report(2, "ends beyond the end of its line (" + std::to_string(text.size()) + " characters)");
      return l;
    }
    l.placed = true;
    l.word = linkWordOf(text, k);
    // Columns 3 to 5 become offset 2 and length 3. The characters are copied, as the view ends
    // with the kept texts.
    l.text = text.substr(static_cast<std::size_t>(k.linkFirstColumn - 1),
                         static_cast<std::size_t>(k.linkLastColumn - k.linkFirstColumn + 1));
    // Only links earlier in the table are compared, so an overlapping pair is reported once, at
    // the later link.
    for (std::int32_t earlier = same.first[static_cast<std::size_t>(n)];
         earlier != 0 && earlier < n; earlier = same.next[static_cast<std::size_t>(earlier)]) {
      const Link& e = d.contents.links[static_cast<std::size_t>(earlier - 1)];
      // Both ends are inclusive: columns 3 to 6 and 6 to 9 overlap in column 6, while 3 to 5 and 6
      // to 9 do not.
      if (e.linkFirstColumn <= k.linkLastColumn && k.linkFirstColumn <= e.linkLastColumn) {
        const std::string name = "link " + std::to_string(earlier);
        report(0, "overlaps " + name + " (" + columnsText(e.linkFirstColumn, e.linkLastColumn) +
                      "); the reader follows " + name + " there");
        break;
      }
    }
    const bool fileLink = static_cast<std::int64_t>(k.linkTarget) == k.linkLine - 1;
    l.kind = linkKind(l.word, fileLink);
    switch (l.kind) {
      case LinkKind::line:
        if (k.linkTarget < 0 || k.linkTarget >= shown)
          report(3, "leads to line " + std::to_string(std::int64_t(k.linkTarget) + 1) + ", " +
                        outsideText(std::int64_t(k.linkTarget) + 1, shown));
        break;
      case LinkKind::picture:
        l.target = l.word;
        checkPicture(l, report);
        break;
      case LinkKind::program:
        l.target = l.word;
        checkProgram(l, report);
        break;
      case LinkKind::document:
        checkDocument(l, report);
        break;
    }
    return l;
  }

  template <typename Report>
  void checkProgram(const WalkedLink& l, Report& report) {
    try {
      // Looks the program up without starting it. Problems are placed at the first line of the
      // link's record, as the target field does not hold the name.
      switch (interpreter_.findProgram(l.word)) {
        case ProgramFound::runnable:
          break;
        case ProgramFound::notExecutable:
          report(0, "runs " + quoted(l.word) + ", but its file " +
                        interpreter_.programFile(l.word) + " cannot be run: it is not executable");
          break;
        case ProgramFound::missing:
          report(0, "runs " + quoted(l.word) + ", but its program is not there");
          break;
      }
    } catch (const DeviceError& error) {
      report(0, "runs " + quoted(l.word) + ", but its file " + whyNotOpened(error));
    }
  }

  template <typename Report>
  void checkPicture(WalkedLink& l, Report& report) {
    bool there = false;
    try {
      // An empty word is not passed to the file services and is reported as a picture that is not
      // there.
      there = !l.word.empty() && files_.exists(l.word);
    } catch (const DeviceError& error) {
      report(0, "names the picture " + shown(l.word) + ", which " + whyNotOpened(error));
      return;
    }
    if (!there) {
      report(0, "names the picture " + shown(l.word) + ", which is not there");
      return;
    }
    l.targetPath = pathOf(l.word);
    PictureReader reader;
    PictureHeaderBlock block = makePictureHeaderBlock();
    if (readPictureHeader(files_, reader, l.word, block) == 0) {
      report(0, "names the picture " + shown(l.word) +
                    ", which the reader refuses: it is not a run-length encoded PCX picture of "
                    "a layout the reader shows");
      return;
    }
    // Only the header is needed to accept a picture, so the file is closed without reading
    // further.
    closePictureFile(files_, reader);
  }

  template <typename Report>
  void checkDocument(WalkedLink& l, Report& report) {
    const std::optional<std::string> name = documentNameOf(l.word);
    if (!name) {
      report(0, "names " + quoted(l.word) +
                    ", which holds .QVF but does not end in it; the reader shows the file-type "
                    "menu instead");
      return;
    }
    l.target = controlFileNameOf(*name);
    // Reads the target now if it is new, but leaves its links to the queue, so long chains of
    // documents do not nest calls. A link to a document already known, its own included, gets the
    // existing index.
    l.targetDocument = documentFor(l.target);
    // Taken after documentFor, which may have moved the vector.
    const WalkedDocument& target = walk_.documents[l.targetDocument];
    if (target.state != DocumentState::opened)
      report(0, "names the control file " + shown(l.target) + ", " + target.reason);
  }

  // The file a name stands for; the name itself when the services cannot tell (a name that
  // several files match in different cases, which every open then refuses).
  std::string pathOf(const std::string& name) {
    try {
      return files_.pathOf(name);
    } catch (const DeviceError&) {
      return name;
    }
  }

  // What tells the file of a name from others (device and inode on disk); its path when the
  // services cannot tell.
  std::string identityOf(const std::string& name, const std::string& path) {
    try {
      return files_.fileIdentity(name);
    } catch (const DeviceError&) {
      // Without an identity, two names still share a document when they resolve to the same path.
      return "path " + path;
    }
  }

  // Why a file cannot be opened, after "which " or "whose text file NAME ".
  static std::string whyNotOpened(const DeviceError& error) {
    return error.number == ErrorNumber::ambiguousName ? "is one of several files of that name in "
                                                        "different cases, which the reader refuses"
                                                      : "is not there";
  }

  Files& files_;
  CommandInterpreter& interpreter_;
  KeptLinks kept_;
  // Documents are only ever appended, so the indexes in byFile_, pending_ and targetDocument stay
  // valid.
  Walk walk_;
  std::map<std::string, std::size_t> byFile_;  // fileIdentity -> document
  std::deque<std::size_t> pending_;
};

}  // namespace

std::string problemLine(const Problem& problem) {
  return visibleText(problem.file) + ':' + std::to_string(problem.line) + ':' +
         std::to_string(problem.column) +
         (problem.kind == Problem::Kind::error ? ": error: " : ": note: ") +
         visibleText(problem.message) + '\n';
}

std::size_t Walk::problemCount() const {
  std::size_t count = 0;
  for (const WalkedDocument& d : documents)
    count += static_cast<std::size_t>(
        std::count_if(d.problems.begin(), d.problems.end(),
                      [](const Problem& problem) { return problem.kind == Problem::Kind::error; }));
  return count;
}

Walk walkDocuments(Files& files, CommandInterpreter& interpreter, const std::string& name,
                   KeptLinks kept) {
  return Walker(files, interpreter, kept).run(name);
}

std::optional<Walk> walkOrExplain(Files& files, CommandInterpreter& interpreter,
                                  const std::string& name, std::ostream& err, KeptLinks kept) {
  // Only UnreadableName is handled here; other exceptions pass to the caller.
  try {
    return walkDocuments(files, interpreter, name, kept);
  } catch (const UnreadableName& error) {
    err << "quorvane: " << visibleText(error.what()) << "\n";
    return std::nullopt;
  }
}

}  // namespace qv
