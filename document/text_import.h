#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "document/line_cutter.h"
#include "platform/files.h"
#include "shell/step.h"

namespace qv {

struct Program;

/// Checks a plain text file chosen as a new document (chosenFileName) against the line rules
/// and counts its lines, then loads it.
Step examineTextFile(Program& p);
/// Reads textFileName into the line window and builds the line-position table, then shows
/// the document from its first line.
Step loadTextFile(Program& p);
/// The loading steps without the drawing that follows: window, line positions, checks and
/// messages, documentChanged = 0. Back uses it before it shows its saved reading position.
void loadTextFileData(Program& p);

/// Cuts a text file opened for raw reading into lines as the loader does (at each CR LF and at
/// nothing else; bytes after the last CR LF make a last line) and calls onLine for each, in
/// order. Returns the bytes read. Failures of the file services go out as they throw them.
std::int64_t cutTextLines(Files& files, Handle file,
                          const std::function<void(const CutLine&)>& onLine);
/// As cutTextLines, but only lines that break the loader's rules and the lines `nextWanted`
/// asks for reach onLine, with their numbers; the others are only counted, 64 bytes at a
/// time, as the loader counts them. `nextWanted(n)` is the number of the next line after the
/// first n that onLine must see. Returns the number of lines.
std::int64_t countTextLines(Files& files, Handle file,
                            const std::function<std::int64_t(std::int64_t)>& nextWanted,
                            const std::function<void(std::int64_t, const CutLine&)>& onLine);
/// The loader's line rules: true for a line longer than longestLine or holding a TAB, which
/// the loader refuses.
bool loaderRefuses(const CutLine& line);

}  // namespace qv
