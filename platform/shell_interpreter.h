#pragma once

#include <functional>
#include <string>

#include "platform/command_interpreter.h"

namespace qv {

/// Runs command lines through the interpreter named by COMSPEC, else /bin/sh -c, and waits
/// for them. When the first word names a file of the current directory in another case, as
/// DOS names are given, that file is run (found as findEntry finds it: several files that
/// match in different cases and none exactly run nothing, DeviceError(ErrorNumber::ambiguousName)).
/// The terminal is handed over around each run through the two callbacks.
class ShellInterpreter : public CommandInterpreter {
 public:
  ShellInterpreter(std::function<void()> suspendTerminal, std::function<void()> resumeTerminal);

  /// Throws DeviceError{ErrorNumber::illegalFunctionCall} when the interpreter cannot be started; a
  /// program that the interpreter cannot find or run is told by the result.
  ProgramRun run(const std::string& commandLine) override;

  /// The line the interpreter is given: the first word replaced by "./" and the name of the
  /// file of the current directory it matches without regard to case, the rest as it stands.
  static std::string resolveCommandLine(const std::string& commandLine);

  /// Looks for the program of the line's first word as the run finds it: a file of the
  /// current directory (as resolveCommandLine matches it), a path to a file, or an executable
  /// file in a directory of PATH. COMSPEC's own commands are not known.
  ProgramFound findProgram(const std::string& commandLine) override;
  /// The file of the current directory or the path that the line's first word names, as the
  /// run starts it; empty when the word is looked up in PATH.
  std::string programFile(const std::string& commandLine) override;

 private:
  std::function<void()> suspend_;
  std::function<void()> resume_;
};

}  // namespace qv
