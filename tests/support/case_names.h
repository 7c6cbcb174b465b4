#pragma once

// Names for the cases of parameterised tests. Without one, gtest names a case by its number
// and the test tools show its value as raw bytes (pointers among them), so the names would
// change from build to build; these are made of the words of the case instead.

#include <cctype>
#include <string>
#include <string_view>

namespace qv::test {

/// A case's name from a description: its letters and digits, every run of other characters
/// between them one "_", a "-" before a digit "minus" ("<C-PgDn> at -1" gives
/// "C_PgDn_at_minus_1"); "nothing" for a description without letters or digits.
inline std::string caseName(std::string_view description) {
  std::string name;
  bool gap = false;
  for (std::size_t i = 0; i < description.size(); ++i) {
    const auto c = static_cast<unsigned char>(description[i]);
    const bool minus = c == '-' && i + 1 < description.size() &&
                       std::isdigit(static_cast<unsigned char>(description[i + 1])) &&
                       (i == 0 || !std::isalnum(static_cast<unsigned char>(description[i - 1])));
    if (!minus && !(c < 0x80 && std::isalnum(c))) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += minus ? std::string("minus_") : std::string(1, static_cast<char>(c));
  }
  return name.empty() ? "nothing" : name;
}

/// The name generator of a suite whose cases `describe` describes.
template <typename Describe>
auto namedBy(Describe describe) {
  return [describe](const auto& info) { return caseName(describe(info.param)); };
}

/// The same, for cases that only their number tells apart in a name (texts that differ in
/// blanks or control bytes): the description and the case's number.
template <typename Describe>
auto numberedBy(Describe describe) {
  return [describe](const auto& info) {
    return caseName(describe(info.param)) + "_" + std::to_string(info.index);
  };
}

}  // namespace qv::test
