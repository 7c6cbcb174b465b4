#pragma once

#include <ostream>
#include <string>

#include "platform/command_interpreter.h"
#include "platform/files.h"

namespace qv {

/// `quorvane --export-html NAME DIR`: writes a static site into DIR (made when missing): one
/// page per document that --check walks to and the reader opens, in `language` (a tag such as
/// "en"), titled by its first line that is not blank, every line an element with the id
/// L<number>, and a PNG of each picture a link shows, shown below the link's line too. A link that
/// --check reports is written as marked text without a target, and the count of them goes to `out`.
/// Nothing is written outside DIR, and every file is written whole or not at all. Returns
/// exitClean, exitProblems when a file cannot be written, exitUnreadable when NAME cannot be read.
/// Files are read and written through `files` only, programs looked for through `interpreter`.
int runExportHtml(Files& files, CommandInterpreter& interpreter, const std::string& name,
                  const std::string& directory, const std::string& language, std::ostream& out,
                  std::ostream& err);

}  // namespace qv
