// libFuzzer target: the rewriting of a text file by the repair. The first three bytes choose the
// TAB width, the left margin and the line width; the rest is the file, fed in two pieces at a
// place the fourth byte chooses. Whatever the bytes, the rewriting ends, every line it writes
// is at most the line width long and holds no control character other than the form feed, and
// every character other than blanks and control characters comes through in its order.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/text_repair.h"
#include "platform/text/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  qv::RepairSettings s;
  s.tabWidth = data[0] % 17;
  s.leftMargin = data[1] % 79;
  s.lineWidth = s.leftMargin + 1 + data[2] % (79 - s.leftMargin);
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  qv::EncodingCheck check;
  check.feed(text);
  s.toCp437 = check.result() == qv::TextEncoding::utf8;

  std::string out;
  qv::TextRepairer repairer(s, out);
  const std::size_t split = text.empty() ? 0 : data[3] % text.size();
  repairer.feed(text.substr(0, split));
  repairer.feed(text.substr(split));
  repairer.finish();

  std::string kept;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    if (end - start > static_cast<std::size_t>(s.lineWidth)) std::abort();
    for (std::size_t i = start; i < end; ++i) {
      const auto code = static_cast<std::uint8_t>(out[i]);
      if (code < 32 && code != 12) std::abort();
      if (code != ' ') kept += out[i];
    }
  }
  if (start != out.size()) std::abort();

  // NUL bytes go first, as reading drops them; a byte order mark then at the start goes too.
  std::string withoutNul;
  for (const char c : text.substr(0, text.find('\x1A')))
    if (c != '\0') withoutNul += c;
  std::string_view body = withoutNul;
  std::string converted;
  if (s.toCp437) {
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    qv::utf8ToCp437(body, converted);
    body = converted;
  }
  std::string expected;
  for (const char c : body) {
    const auto code = static_cast<std::uint8_t>(c);
    if (c != ' ' && (code >= 32 || code == 12)) expected += c;
  }
  if (kept != expected) std::abort();
  return 0;
}
