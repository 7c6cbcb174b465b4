/*
 * Forms the names of a document's files by working on their text alone; the disk is not looked at.
 * Two helpers find where the last component and its extension begin, and the functions that test
 * or drop an extension rest on them. Others cut a fixed number of characters from the end.
 */
#include "document/file_names.h"

#include "platform/text/ascii_case.h"

namespace qv {

namespace {

// Where the last component of a name begins.
std::size_t lastComponent(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Where the extension's "." stands, or npos when the last component has none.
std::size_t extensionDot(std::string_view name) {
  const std::size_t start = lastComponent(name);
  const std::size_t dot = name.rfind('.');
  // A dot at or before the start belongs to a directory or begins the component: in "a.b/notes"
  // the dot is at 1 and the component starts at 4.
  return dot == std::string_view::npos || dot <= start ? std::string_view::npos : dot;
}

std::string withoutLastThree(const std::string& name) {
  return name.substr(0, name.size() >= 3 ? name.size() - 3 : 0);
}

}  // namespace

std::string baseOfName(std::string_view name) {
  return std::string(name.substr(0, extensionDot(name)));
}

bool hasExtension(std::string_view name) {
  return extensionDot(name) != std::string_view::npos;
}

std::string controlFileNameOf(const std::string& name) {
  std::string file = upperCase(name);
  // Another extension stays: "notes.txt" becomes "NOTES.TXT.QVF".
  if (!file.ends_with(".QVF")) file += ".QVF";
  return file;
}

std::optional<std::string> documentNameOf(const std::string& given) {
  if (given.empty()) return std::nullopt;
  std::string name = upperCase(given);
  if (hasExtension(name)) {
    if (!name.ends_with(".QVF")) return std::nullopt;
    name.resize(name.size() - 4);
  }
  return name;
}

std::string controlFileNameForText(const std::string& textName) {
  return baseOfName(textName) + ".QVF";
}

std::string encodedFileNameOf(const std::string& controlFileName) {
  // The dot survives the cut: "A.QVF" leaves "A.", which becomes "A.ETF".
  return withoutLastThree(controlFileName) + "ETF";
}

std::string encodedFileNameForText(const std::string& textName) {
  return baseOfName(textName) + ".ETF";
}

std::string controlFileNameForEncoded(const std::string& encodedName) {
  return upperCase(withoutLastThree(encodedName) + "QVF");
}

std::string repairBackupNameOf(const std::string& textName) {
  return baseOfName(textName) + ".BAK";
}

std::string importBackupNameOf(const std::string& textName) {
  return baseOfName(textName) + ".bfx";
}

std::string stagedNameOf(const std::string& name) {
  const std::size_t base = lastComponent(name);
  // The dot goes before the last component, so "sub/a.txt" gives "sub/.a.txt.import" in the same
  // directory.
  return name.substr(0, base) + "." + name.substr(base) + ".import";
}

}  // namespace qv
