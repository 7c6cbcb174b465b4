#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct Program;

/// A file that is a symbolic link is written through it (the file it leads to is replaced and
/// the link stays) only when it leads to a file inside the current directory or below it.
/// Otherwise the two rows that say so of `shown`, the second ending "so it is not `done`.";
/// nothing when the file may be written.
std::optional<std::array<std::string, 2>> linkRefusal(Program& p, const std::string& name,
                                                      const std::string& shown,
                                                      std::string_view done);

/// Writes the control file and, when the author asks for it (and skipEtfQuestion is not set),
/// the encoded text file. A link that still waits for its destination is left out of both; the
/// mark stays pending. documentChanged is cleared once the control file is written and closed.
void saveDocument(Program& p);
/// Before Quit, the file-type menu and an abort: with unsaved changes, asks whether to save
/// them.
void guardQuestion(Program& p);

}  // namespace qv
