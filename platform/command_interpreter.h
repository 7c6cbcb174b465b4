#pragma once

#include <string>

namespace qv {

/// What a run finds for the program that a command line's first word names.
enum class ProgramFound {
  runnable,       ///< a file that can be run
  notExecutable,  ///< a file, but one without execute permission: the run cannot start it
  missing,        ///< no file
};

/// How a command line's run ended, as far as the program that ran it can tell.
enum class ProgramRun {
  finished,     ///< the program ran (whatever it returned)
  notFound,     ///< the interpreter found no program of that name (exit status 127)
  cannotBeRun,  ///< the interpreter found it but could not run it (exit status 126)
};

/// Runs a command line through the system's command interpreter and returns when it ends.
/// Throws DeviceError{ErrorNumber::illegalFunctionCall} when the interpreter itself cannot be
/// started.
class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  virtual ProgramRun run(const std::string& commandLine) = 0;

  /// What a run would find for the program that the line's first word names. This default
  /// is for interpreters that run whatever they are given.
  virtual ProgramFound findProgram(const std::string& commandLine) {
    (void)commandLine;
    return ProgramFound::runnable;
  }
  /// The file that the line's first word names, as the run starts it; empty when the word is
  /// looked up elsewhere (PATH), and in this default.
  virtual std::string programFile(const std::string& commandLine) {
    (void)commandLine;
    return {};
  }
};

}  // namespace qv
