#pragma once

#include <functional>
#include <string>

#include "platform/command_interpreter.h"

namespace qv {

/// Runs command lines through the interpreter named by COMSPEC, else /bin/sh -c, and waits
/// for them. When the first word names a file of the current directory in another case, as
/// DOS names are given, that file is run. The terminal is handed over around each run
/// through the two callbacks.
class ShellInterpreter : public CommandInterpreter {
 public:
  ShellInterpreter(std::function<void()> suspendTerminal, std::function<void()> resumeTerminal);

  /// Throws DeviceError{5} when the interpreter cannot be started; a program that the
  /// interpreter cannot find or run is told by the result.
  ProgramRun run(const std::string& commandLine) override;

  /// The line the interpreter is given: the first word replaced by "./" and the name of the
  /// file of the current directory it matches without regard to case, the rest as it stands.
  static std::string resolveCommandLine(const std::string& commandLine);

  /// Whether the program that the line's first word names can be found when the line is
  /// run: a file of the current directory (as resolveCommandLine matches it), a path to a
  /// file, or an executable file in a directory of PATH. COMSPEC's own commands are not known.
  static bool findsProgram(const std::string& commandLine);

 private:
  std::function<void()> suspend_;
  std::function<void()> resume_;
};

}  // namespace qv
