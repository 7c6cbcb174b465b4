#pragma once

#include <string>

namespace qv {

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
};

}  // namespace qv
