#pragma once

#include <cstddef>

#include "shell/step.h"

namespace qv {

struct Program;

/// The bytes the search reads from the text file at a time beyond the window: small enough to
/// stay in the processor's second-level cache between the read that copies them and the scan,
/// large enough that the reads cost little.
inline constexpr std::size_t searchBlockBytes = std::size_t{64} << 10;

/// Asks for a word or phrase and shows the next line that holds it.
Step searchCommand(Program& p);
/// Searches again for the text searched for last, from the cursor's line on, without asking;
/// "String not found." when there is none or no text was searched for yet.
Step searchAgainCommand(Program& p);

}  // namespace qv
