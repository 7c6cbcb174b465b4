#pragma once

#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace qv {

struct Program;

/// Blanks row 25 (yellow on black) and shows the text centred on it, the cursor hidden. The
/// command bar gets its "<B>ack" dimmed while the back history is empty. A text wider than
/// the screen begins on the rows above, cut as printCentred cuts it, and ends on row 25.
void showMessage(Program& p, std::string_view text);
/// Shows the text followed by "Press space bar to continue." and waits for the space bar;
/// Escape ends the program (after the guard question when links are unsaved: a user who
/// leaves at a message never loses marked links unasked).
void waitForSpaceBar(Program& p, std::string_view text);
/// Writes the text centred on the current row and moves to column 1 of the next row. A text
/// wider than the screen goes on over as many rows as it needs, each cut at a blank where it
/// can be and centred on its own.
void printCentred(Program& p, std::string_view text);
/// Writes the text from column 1 of the current row, going on at column 1 of the next row
/// every 80 characters, and moves to column 1 of the row after it.
void printRows(Program& p, std::string_view text);
/// Writes the question and " (Y/N)? " centred on the current row; true for Y, false for N.
bool askYesNo(Program& p, std::string_view question);

void selectNormalColors(Program& p);
void selectLinkColors(Program& p);
void selectMessageColors(Program& p);
void selectPromptColors(Program& p);
void selectTitleColors(Program& p);

/// The console bell, sent to the terminal at once.
void soundBell(Program& p);
/// printCentred, and the screen shown at once: for the texts that announce work that takes a
/// while ("Examining file. Please wait.").
void showBeforeWork(Program& p, std::string_view text);

/// Polls the keyboard until a key arrives.
Key waitForKey(Program& p);
/// Waits for any key or, with a mouse, a click (until its buttons are up again).
void waitForKeyOrClick(Program& p);
/// Turns a to z into capitals; other keys stay as they are.
Key upperKey(Key key);

/// Writes the prompt text and "? " at the cursor and returns the line typed, ended by Enter.
std::string askLine(Program& p, std::string_view prompt);
/// As askLine, with the prompt written exactly as given. The answer is edited in the rest of
/// the cursor's row (Left, Right, Home, End, Backspace, Delete; Escape empties it), takes up
/// to `maxAnswerLength` characters (the bell refuses more) and scrolls sideways in its field
/// when it is longer; pasted text is typed in without its line ends. Nothing is written past
/// column 80: a prompt that would leave the answer fewer than `answerColumns` columns is cut
/// short with "...".
std::string askLineAfter(Program& p, std::string_view prompt);

/// The longest answer the line editor takes.
constexpr std::size_t maxAnswerLength = 255;
/// The columns a prompt leaves its answer at least.
constexpr int answerColumns = 10;

/// The text in at most `width` columns (3 at least): cut short with "..." when longer.
std::string shortenedForPrompt(std::string_view text, int width);

}  // namespace qv
