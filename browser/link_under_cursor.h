#pragma once

#include <cstdint>

namespace qv {

struct Program;

/// The link under the cursor: the lowest index whose word on the cursor's line covers the
/// cursor's column, or 0 when there is none. A link that still waits for its destination (the
/// last record while markPending) is never found, so Jump and Unmark leave it alone.
std::int32_t linkUnderCursor(const Program& p);

}  // namespace qv
