#pragma once

#include <string>

namespace qv {

struct Program;

/// Shows a PCX picture full screen, or the message that it cannot be found. Neither waits for
/// the reader nor restores the text screen.
void showPicture(Program& p, const std::string& name);

}  // namespace qv
