#pragma once

#include <ostream>
#include <string>

#include "platform/command_interpreter.h"
#include "platform/files.h"

namespace qv {

/// `quorvane --export-html NAME DIR`: writes a static site into DIR (made when missing): one
/// page per document that --check walks to and the reader opens, every line an element with
/// the id L<number>, and a PNG of each picture a link shows. A link that --check reports is
/// written as marked text without a target, and the count of them goes to `out`. Nothing is
/// written outside DIR, and every file is written whole or not at all. Returns exitClean,
/// exitProblems when a file cannot be written, exitUnreadable when NAME cannot be read.
/// Files are read and written through `files` only, programs looked for through `interpreter`.
int runExportHtml(Files& files, CommandInterpreter& interpreter, const std::string& name,
                  const std::string& directory, std::ostream& out, std::ostream& err);

}  // namespace qv
