#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

/// A long option of the command line ("--name", or "--name VALUE" and "--name=VALUE").
struct OptionSpec {
  std::string name;  ///< without the two minus signs
  bool takesValue = false;
};

/// An option as it was given.
struct GivenOption {
  std::string name;
  std::optional<std::string> value;
};

/// What is wrong with a command line, for the caller's message.
enum class OptionProblem {
  none,
  unknown,        ///< `option` is not one of the options (as given, e.g. "--frob" or "-x")
  missingValue,   ///< the option `option` takes a value and none was given
  unwantedValue,  ///< the option `option` takes no value and was given one ("--help=yes")
};

/// A command line as GNU's getopt_long takes it, in its "+" mode: the options come first and
/// end at the first operand or at "--", so that everything from there on is operands; a
/// unique abbreviation of a long option stands for it.
struct ParsedCommandLine {
  std::vector<GivenOption> options;  ///< in the order given
  std::vector<std::string> operands;
  OptionProblem problem = OptionProblem::none;  ///< the first one
  std::string option;                           ///< the option it concerns: "--name" or "-x"
};

/// Parses the arguments after the program's name. Writes nothing.
ParsedCommandLine parseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& options);

}  // namespace qv
