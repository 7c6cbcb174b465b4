#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/document.h"
#include "platform/command_interpreter.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/text_screen.h"
#include "shell/step.h"
#include "shell/trapped_files.h"

namespace qv {

class VideoAdapter;

/// The cursor, the rows the next drawing covers and the texts of row 25.
struct ViewState {
  std::int32_t cursorRow = 1;
  std::int32_t cursorColumn = 1;
  std::int32_t redrawFirstRow = 1;
  std::int32_t redrawLastRow = 24;
  std::string legendText;
  std::string commandBarText;
  std::int32_t markPending = 0;
  std::int32_t markSavedTopOffset = 0;
  /// Shown on row 25 instead of legendText by the next whole-page drawing, once: what the error
  /// trap gave up, or what a failed import left as it was.
  std::string noticeText;
  /// Lines the mouse wheel still scrolls, one at a time (negative towards the start).
  std::int32_t wheelLines = 0;
};

/// The four colours of text and link words.
struct ColorScheme {
  std::int32_t normalForeground = 15;
  std::int32_t normalBackground = 0;
  std::int32_t linkForeground = 0;
  std::int32_t linkBackground = 7;
};

/// The key legend of row 25; the mouse commands rely on the columns of its words.
inline constexpr const char* commandBar =
    "PgUp Home <L>oad <D>isk <Q>uit <J>ump <B>ack <S>earch <M>ark <U>nmark End PgDn";

/// The PC the system runs on: the models it writes to and reads from.
struct Platform {
  TextScreen& screen;
  KeySource& keys;
  MouseDriver& mouse;
  Files& files;
  CommandInterpreter& interpreter;
  VideoAdapter& video;
};

/// What the program is opening or listing while it does so, which the error trap tells for a
/// file that is not found (and for a name that several files match). An unscoped enumeration
/// in a struct of its own, as ErrorNumber: `fileContext` holds one of these numbers.
struct FileContext {
  enum : std::int32_t {
    none = 0,             ///< between opens: "Undefined file not found. Program aborting."
    listingAllFiles = 1,  ///< "No files found. Program aborting."
    listingControlFiles = 2,
    newTextFile = 3,        ///< "File NAME not found.", and another name is asked for
    controlFile = 4,        ///< "File NAME.QVF not found.", and another name is asked for
    textOfControlFile = 5,  ///< "The file NAME specified by ... is missing."
    listingEncodedFiles = 10,
    encodedTextFile = 31,  ///< the import's encoded text file and its backup
  };
};

/// Every program-wide record, and the platform under them. Every routine takes this object;
/// nothing is global, so a test builds a fresh one.
struct Program {
  explicit Program(Platform platform);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Document document;
  /// While another document is being opened: the one that was on the screen, which comes back
  /// when the open fails, so that nothing is saved under the name of a file that was never
  /// read. None when no open is under way.
  std::optional<Document> documentOnScreen;
  ViewState view;
  ColorScheme colors;
  std::int32_t colorMonitor = 0;
  std::int32_t mousePresent = 0;
  std::int32_t fileContext = FileContext::none;  ///< a FileContext
  std::string searchText;
  std::int32_t skipEtfQuestion = 0;
  std::string etfFileName;
  std::int32_t fileType = 0;

  std::string commandLineTail;  ///< the name given on the command line
  std::string chosenFileName;   ///< the name a prompt handed to examineTextFile or decodeEtf
  /// The repair has just converted the chosen text file from UTF-8: its next examination does
  /// not offer the conversion again, whatever its code page 437 bytes look like.
  bool convertedFromUtf8 = false;
  std::optional<Key> commandKey;  ///< the key that started a command; none for a click
  bool trapInstalled = false;
  bool quitByCommand = false;  ///< the program ended through Quit, not an abort
  /// What the program ends with: 0, or 1 after an abort ("Program aborting." and the other
  /// ends that did not come from the user), so that a script can tell.
  int exitStatus = 0;

  TextScreen& screen;
  KeySource& keys;
  MouseDriver& mouse;
  TrappedFiles files;  ///< the file services, every call inside the error trap
  CommandInterpreter& interpreter;
  VideoAdapter& video;
};

/// Runs steps from `first` until the program ends.
void runProgram(Program& p, Step first);
/// Carries out one step and returns the next.
Step run(Program& p, Step step);

}  // namespace qv
