#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/step.h"

namespace qv {

struct Program;
struct Document;
struct Link;

/// What following a link does, in the order the jump tries them.
enum class LinkKind {
  picture,   ///< the word ends in ".PCX": the picture is shown
  program,   ///< a file link whose word holds ".COM", ".EXE" or ".BAT": the word is run
  document,  ///< a file link whose word holds ".QVF": that control file is opened
  line,      ///< any other link: its destination line goes to the top of the screen
};

/// What following a link with this word (as linkWord gives it) does; `fileLink` when its
/// destination is its own line.
LinkKind linkKind(const std::string& word, bool fileLink);

/// The link under the cursor: the lowest link index whose word covers the cursor's column on
/// the cursor's line; 0 when there is none.
std::int32_t linkUnderCursor(const Program& p);
/// The word of link k as its line holds it, in capitals, without leading and trailing spaces.
std::string linkWord(const Document& d, std::int32_t k);
/// The word of a link on a line of this text, as linkWord gives it.
std::string linkWordOf(std::string_view text, const Link& l);

/// Follows the link under the cursor.
Step jumpCommand(Program& p);
/// Goes back to the newest place of the back history.
Step backCommand(Program& p);

}  // namespace qv
