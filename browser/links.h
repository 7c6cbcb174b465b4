#pragma once

#include <cstdint>
#include <string>

#include "shell/step.h"

namespace qv {

struct Program;
struct Document;

/// The link under the cursor: the lowest link index whose word covers the cursor's column on
/// the cursor's line; 0 when there is none.
std::int32_t linkUnderCursor(const Program& p);
/// The word of link k as its line holds it, in capitals, without leading and trailing spaces.
std::string linkWord(const Document& d, std::int32_t k);

/// Follows the link under the cursor.
Step jumpCommand(Program& p);
/// Goes back to the newest place of the back history.
Step backCommand(Program& p);

}  // namespace qv
