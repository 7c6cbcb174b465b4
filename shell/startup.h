#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/step.h"

namespace qv {

struct Program;

/// A foreground and a background colour number, foreground first.
using ColourPair = std::pair<std::int32_t, std::int32_t>;

/// From launch to the first page: title, colour set-up, mouse, error trap, the named document.
Step startProgram(Program& p);
/// Opens the control file named by controlFileName, or goes to the file-type menu.
Step openDocumentByName(Program& p);

/// The colour entry screen: the 120 samples and the question for `what` ("normal text" or
/// "link words"); returns two different colour numbers the screen can show.
ColourPair askColours(Program& p, std::string_view what);
/// Reads a typed answer of the colour entry screen: two whole numbers separated by a comma,
/// blanks allowed around each, a foreground of 0-15 and a background of 0-7. Nothing for any
/// other line.
std::optional<ColourPair> readColourPair(std::string_view line);

}  // namespace qv
