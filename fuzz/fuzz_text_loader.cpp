// libFuzzer target: the examination, the loader and the window reload on any text file. The
// loader keeps exactly the lines that cutting the bytes at CR LF gives (or refuses the file
// for a line that is too long or holds a TAB, and only then); the examination passes only a
// file whose every line keeps the rules, and the loader then stores lineCount lines; every window
// that a reload brings in, with or without checkpoints, holds the lines the load cut.
//
// An input whose first byte is 10h is repeated until it makes a document of more than 37,000
// lines, so that reloads after line 32766 and the checkpoints are reached too.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/text_import.h"
#include "platform/disk_files.h"
#include "platform/video_adapter.h"
#include "shell/program.h"

namespace {

struct NoKeys : qv::KeySource {
  struct UsedUp {};
  std::optional<qv::Key> poll() override { throw UsedUp{}; }
};
struct NoMouse : qv::MouseDriver {
  std::int16_t call(int) override { return 0; }
};
struct NoInterpreter : qv::CommandInterpreter {
  qv::ProgramRun run(const std::string&) override { return qv::ProgramRun::finished; }
};

struct Machine {
  qv::TextScreen screen;
  NoKeys keys;
  NoMouse mouse;
  qv::DiskFiles files;
  NoInterpreter interpreter;
  qv::VideoAdapter video;
  qv::Program p{qv::Platform{screen, keys, mouse, files, interpreter, video}};
  Machine() {
    qv::createEmptyDocument(p.document);
    p.trapInstalled = true;
  }
};

// Aborts, naming the line of the check, when a check fails.
void fail(int line) {
  std::fprintf(stderr, "fuzz_text_loader: check on line %d failed\n", line);
  std::abort();
}
#define check(ok) ((ok) ? void() : fail(__LINE__))

std::vector<std::string> cutAtCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(bytes.substr(start, at - start));
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// The window and the line positions of a load of `count` lines from a file that holds
// `lines`: a line the file lacks has an empty slot and the position just after its end.
void checkLoaded(const qv::Document& d, const std::vector<std::string>& lines, std::int32_t count,
                 std::int64_t fileSize) {
  check(d.lineCount == count);
  check(d.windowFirst == 1 && d.windowLast == std::min(count, qv::Document::windowCapacity));
  const auto line = [&](std::int32_t n) -> std::string {
    return n <= static_cast<std::int32_t>(lines.size()) ? lines[static_cast<std::size_t>(n - 1)]
                                                        : "";
  };
  for (std::int32_t n = 1; n <= d.windowLast; ++n)
    check(qv::lineText(d, n) == line(n));
  check(d.lineOffsetCount == std::min(count, qv::Document::maxLineOffsets));
  check(d.lineOffsets.size() == static_cast<std::size_t>(d.lineOffsetCount));
  std::int64_t start = 0;
  std::size_t checkpoint = 0;
  for (std::int32_t n = 1; n <= count; ++n) {
    if (n <= d.lineOffsetCount) check(d.lineOffsets[static_cast<std::size_t>(n - 1)] == start + 1);
    if (n > qv::Document::maxLineOffsets && (n - qv::Document::maxLineOffsets) % 4096 == 0 &&
        n <= static_cast<std::int32_t>(lines.size()))
      check(checkpoint < d.lineCheckpoints.size() && d.lineCheckpoints[checkpoint++] == start);
    start = std::min(start + static_cast<std::int64_t>(line(n).size()) + 2, fileSize);
  }
  check(checkpoint == d.lineCheckpoints.size());
}

bool breaksLoaderRules(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.size() > 79 || line.find('\t') != std::string::npos) return true;
  return false;
}

// Every line keeps the rules of a new text file (the loader's and no control byte but the
// form feed).
bool followsNewFileRules(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.size() > 79) return false;
    for (const char c : line)
      if (static_cast<unsigned char>(c) < 32 && c != '\f') return false;
  }
  return true;
}

void checkReloads(qv::Program& p, const std::vector<std::string>& lines, std::uint32_t seed) {
  qv::Document& d = p.document;
  if (d.lineCount <= qv::Document::windowCapacity) return;
  const std::vector<std::int64_t> gathered = d.lineCheckpoints;
  for (int round = 0; round < 4; ++round) {
    seed = seed * 1103515245u + 12345u;
    d.topOffset = static_cast<std::int32_t>((seed >> 8) % static_cast<std::uint32_t>(d.lineCount));
    if (round % 2) d.lineCheckpoints.clear();  // the slow way, from the last table entry
    qv::reloadWindow(p);
    check(d.windowFirst >= 1 && d.windowFirst <= d.topOffset + 1 && d.windowLast <= d.lineCount);
    for (std::int32_t n = d.windowFirst; n <= d.windowLast; ++n)
      check(qv::lineText(d, n) == lines[static_cast<std::size_t>(n - 1)]);
    check(d.lineCheckpoints.size() <= gathered.size());
    for (std::size_t i = 0; i < d.lineCheckpoints.size(); ++i)
      check(d.lineCheckpoints[i] == gathered[i]);
    d.lineCheckpoints = gathered;
  }
}

// The directory of this process's text file, removed with it when the fuzzing ends (libFuzzer
// ends with exit(), which destroys static objects).
struct ScratchDirectory {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quorvane-fuzz-text-" + std::to_string(::getpid()));
  ScratchDirectory() { std::filesystem::create_directories(path); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text file goes by its full name, so that libFuzzer's own paths stay as they were.
  static const ScratchDirectory scratch;
  const std::filesystem::path& dir = scratch.path;
  static const std::string name = (dir / "T.TXT").string();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool repeated = size > 0 && data[0] == 0x10 && bytes.find("\r\n") != std::string::npos;
  if (repeated) {
    const std::size_t perCopy = cutAtCrLf(bytes).size();
    const std::string copy = bytes.ends_with("\r\n") ? bytes : bytes + "\r\n";
    const std::size_t times = 37000 / std::max<std::size_t>(perCopy, 1) + 1;
    bytes.clear();
    for (std::size_t i = 0; i < times && bytes.size() < (8u << 20); ++i)
      bytes += copy;
  }
  {
    std::ofstream out(dir / "T.TXT", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::vector<std::string> lines = cutAtCrLf(bytes);
  if (lines.size() > 2'000'000) return 0;

  // The loader, as for the text of a control file that gives the line count.
  {
    Machine m;
    qv::Document& d = m.p.document;
    d.textFileName = name;
    d.controlFileName = (dir / "T.QVF").string();
    d.lineCount = static_cast<std::int32_t>(lines.size());
    bool refused = false;
    try {
      qv::loadTextFileData(m.p);
    } catch (const qv::EndProgram&) {
      refused = true;
    }
    check(refused == breaksLoaderRules(lines));
    if (!refused) {
      checkLoaded(d, lines, static_cast<std::int32_t>(lines.size()),
                  static_cast<std::int64_t>(bytes.size()));
      checkReloads(m.p, lines, size > 1 ? data[1] : 7);
    }
  }

  // The examination of a new text file: when it loads the file, it gives what line reading
  // and the loader give.
  if (!repeated) {
    Machine m;
    m.p.chosenFileName = name;
    std::optional<qv::Step> next;
    try {
      next = qv::examineTextFile(m.p);
    } catch (const qv::EndProgram&) {
    } catch (const qv::ResumeAt&) {    // the refusal asks for another name
    } catch (const NoKeys::UsedUp&) {  // a question about the file (the repair)
    }
    if (next == qv::Step::drawPageFromTop) {
      // One line model: the examination passes only files whose every line, cut at CR LF,
      // keeps the rules (a 1Ah after the last CR LF being a DOS end mark, no line), and the
      // loader then stores exactly lineCount lines.
      const bool endMark =
          bytes.ends_with("\x1A") && (bytes.size() == 1 || bytes.ends_with("\r\n\x1A"));
      const std::vector<std::string> examined =
          endMark ? cutAtCrLf(bytes.substr(0, bytes.size() - 1)) : lines;
      check(m.p.document.lineCount == static_cast<std::int32_t>(examined.size()));
      check(followsNewFileRules(examined));
      check(!breaksLoaderRules(lines));
      checkLoaded(m.p.document, lines, m.p.document.lineCount,
                  static_cast<std::int64_t>(bytes.size()));
    }
  }
  return 0;
}
