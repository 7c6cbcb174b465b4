#pragma once

#include <string>

namespace qv {

/// Runs a command line through the system's command interpreter and returns when it ends.
/// Throws DeviceError{5} when the interpreter cannot be started.
class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  virtual void run(const std::string& commandLine) = 0;
};

}  // namespace qv
