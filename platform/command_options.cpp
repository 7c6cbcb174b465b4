#include "platform/command_options.h"

#include <getopt.h>

namespace qv {

namespace {

// getopt_long's value of option i: above every character, so that it is never taken for a
// short option.
constexpr int firstValue = 256;

// An argument as the user typed it, up to a "=VALUE".
std::string optionText(const char* argument) {
  const std::string text = argument ? argument : "";
  return text.substr(0, text.find('='));
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& options) {
  std::vector<option> table;
  for (std::size_t i = 0; i < options.size(); ++i)
    table.push_back({options[i].name.c_str(),
                     options[i].takesValue ? required_argument : no_argument, nullptr,
                     firstValue + static_cast<int>(i)});
  table.push_back({nullptr, 0, nullptr, 0});

  ParsedCommandLine parsed;
  opterr = 0;  // the caller says what is wrong, in its own words
  optind = 0;  // a fresh scan (glibc)
  // "+": the options end at the first operand; ":": a missing value is told apart.
  for (int c; (c = ::getopt_long(argc, argv, "+:", table.data(), nullptr)) != -1;) {
    if (c >= firstValue) {
      const OptionSpec& spec = options[static_cast<std::size_t>(c - firstValue)];
      parsed.options.push_back(
          {spec.name, spec.takesValue ? std::optional<std::string>(optarg) : std::nullopt});
      continue;
    }
    const std::string given = optionText(argv[optind - 1]);
    if (c == ':') {
      parsed.problem = OptionProblem::missingValue;
      parsed.option = "--" + options[static_cast<std::size_t>(optopt - firstValue)].name;
    } else if (optopt >= firstValue) {
      parsed.problem = OptionProblem::unwantedValue;
      parsed.option = "--" + options[static_cast<std::size_t>(optopt - firstValue)].name;
    } else {
      parsed.problem = OptionProblem::unknown;
      parsed.option = optopt > 0 ? std::string("-") + static_cast<char>(optopt) : given;
    }
    return parsed;
  }
  for (int i = optind; i < argc; ++i)
    parsed.operands.emplace_back(argv[i]);
  return parsed;
}

}  // namespace qv
