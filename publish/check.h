#pragma once

#include <ostream>
#include <string>

#include "platform/command_interpreter.h"
#include "platform/files.h"

namespace qv {

/// Exit statuses of --check and --export-html.
inline constexpr int exitClean = 0;
inline constexpr int exitProblems = 1;
inline constexpr int exitUnreadable = 2;

/// `quorvane --check NAME`: walks the hypertext from NAME and prints every problem on its own
/// line as FILE:LINE:COLUMN: message to `out`. Returns exitClean when there is none,
/// exitProblems when there are, exitUnreadable (with a message to `err`) when NAME itself
/// cannot be read. Writes no file and never touches the terminal.
/// The files are read through `files` only, and programs looked for through `interpreter`.
int runCheck(Files& files, CommandInterpreter& interpreter, const std::string& name,
             std::ostream& out, std::ostream& err);

}  // namespace qv
