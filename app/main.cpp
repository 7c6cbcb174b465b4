#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "platform/command_options.h"
#include "platform/directories.h"
#include "platform/disk_files.h"
#include "platform/shell_interpreter.h"
#include "platform/terminal/terminal_platform.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"
#include "publish/check.h"
#include "publish/html_export.h"
#include "shell/program.h"

namespace {

constexpr const char* usage =
    "Usage: quorvane [NAME]\n"
    "       quorvane --check NAME\n"
    "       quorvane --export-html NAME DIR\n"
    "\n"
    "Quorvane Generator reads and authors hypertext documents in the terminal: plain\n"
    "text files whose link words lead to other lines, pictures, programs or other\n"
    "documents.\n"
    "\n"
    "NAME   the control file to open, with or without .QVF (GUIDE opens GUIDE.QVF);\n"
    "       any other name, or none, leads to the file-type menu.\n"
    "\n"
    "Keys (the command bar on row 25):\n"
    "  PgUp PgDn Home End   page through the document; Ctrl+PgUp/PgDn scroll one line\n"
    "  cursor keys          move the cursor on the page\n"
    "  L  Load              open another document (file-type menu)\n"
    "  D  Disk              save the document's links\n"
    "  Q  Quit              end the program\n"
    "  J  Jump              follow the link under the cursor\n"
    "  B  Back              go back to where the last jump started\n"
    "  S  /  Search         search for a word or phrase; n searches again for it\n"
    "  M  Mark              mark a link word, then its destination line (Esc cancels)\n"
    "  U  Unmark            remove the link under the cursor\n"
    "  Space                the next page, as PgDn\n"
    "  F1  ?                every key and mouse action on one screen\n"
    "  Ctrl+Z               suspend; the shell's fg continues the program\n"
    "Letters work in either case, with Alt, and (except M) with Ctrl. With a mouse, a\n"
    "left click on a link follows it, a right click goes back, the words of the bar\n"
    "page and the wheel scrolls three lines a notch. At \"Press space bar to\n"
    "continue.\" Esc ends the program (exit status 0; an abort ends with 1).\n"
    "ESCDELAY (milliseconds, default 100) is how long a key sequence may take after\n"
    "its Esc.\n"
    "\n"
    "Options:\n"
    "  --check NAME            check NAME.QVF and every document it links to; print\n"
    "                          each problem as FILE:LINE:COLUMN: message; exit status\n"
    "                          0 when there is none, 1 when there are, 2 when NAME\n"
    "                          cannot be read\n"
    "  --export-html NAME DIR  write those documents as a static web site into DIR,\n"
    "                          with a PNG of every picture a link shows\n"
    "  --lang CODE             the language of the exported pages, a tag such as en\n"
    "                          (the default) or de-CH\n"
    "  --help                  show this text\n"
    "  --version               show the version\n";

// The rows of the screen that hold something, as lines of the terminal's character set without
// trailing blanks.
std::string screenText(const qv::TextScreen& screen, const qv::TerminalCharset& charset) {
  std::vector<std::string> rows;
  for (int r = 1; r <= qv::TextScreen::rows; ++r) {
    std::string cells;
    for (int c = 1; c <= qv::TextScreen::columns; ++c)
      cells += static_cast<char>(screen.at(r, c).character);
    std::string row = charset.plainText(cells);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty())
    rows.pop_back();
  std::size_t first = 0;
  while (first < rows.size() && rows[first].empty())
    ++first;
  std::string text;
  for (std::size_t i = first; i < rows.size(); ++i)
    text += rows[i] + "\n";
  return text;
}

constexpr const char* version = "Quorvane Generator " QV_VERSION
                                "\n"
                                "Copyright (C) 2026 Tavelmoor\n"
                                "No licence is stated for this program.\n";

// A command line that cannot be used: one line that says why, one that points to --help.
int usageError(const std::string& why) {
  std::fprintf(stderr, "quorvane: %s\nTry 'quorvane --help' for more information.\n",
               qv::visibleText(why).c_str());
  return qv::exitUnreadable;
}

// Standard output or standard error as a stream of the tools, through stdio. The standard
// streams are never built: their start-up would make every program (the reader too) set up the
// locale of the C++ library and page in its code for nothing.
class StdioBuffer : public std::streambuf {
 public:
  explicit StdioBuffer(std::FILE* file) : file_(file) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    return static_cast<std::streamsize>(
        std::fwrite(bytes, 1, static_cast<std::size_t>(count), file_));
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  std::FILE* file_;
};

// The two streams of a tool's run, made when a tool runs.
struct ToolStreams {
  StdioBuffer outBuffer{stdout};
  StdioBuffer errorBuffer{stderr};
  std::ostream out{&outBuffer};
  std::ostream error{&errorBuffer};
};

// The status of a run whose report went to standard output: a report that could not be
// written whole is a failure, whatever the run found.
int afterOutput(int status, const std::ostream* out = nullptr) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || (out && !*out)) {
    std::fprintf(stderr, "quorvane: write error: %s\n", std::strerror(errno));
    return qv::exitUnreadable;
  }
  return status;
}

// The reader: the whole tail of the command line is the name.
// A document named by a path is opened as it would be after `cd` into its directory: the
// program works there from then on, so that its text file, links, pictures and programs resolve
// as the author made them. Gives the name without its directory, and the directory as it was
// given ("" when there is none). A directory that cannot be entered is left to the program's own
// messages: the name stays as it is.
struct EnteredName {
  std::string name;
  std::string directory;
};

EnteredName enterDirectoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {name, ""};
  const std::string directory = name.substr(0, slash + 1);
  if (!qv::enterDirectory(directory)) return {name, ""};
  return {name.substr(slash + 1), directory};
}

// Puts a text in front of every line written through it: the messages of --check name the
// files of a document entered by its path by that path, as the user gave it.
class LinePrefixBuffer : public std::streambuf {
 public:
  LinePrefixBuffer(std::ostream& out, std::string prefix)
      : out_(out), inner_(out.rdbuf()), prefix_(std::move(prefix)) {
    out_.rdbuf(this);
  }
  ~LinePrefixBuffer() override { out_.rdbuf(inner_); }
  LinePrefixBuffer(const LinePrefixBuffer&) = delete;
  LinePrefixBuffer& operator=(const LinePrefixBuffer&) = delete;

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const auto length = static_cast<std::streamsize>(prefix_.size());
    if (atLineStart_ && inner_->sputn(prefix_.data(), length) != length) return traits_type::eof();
    atLineStart_ = c == '\n';
    return inner_->sputc(static_cast<char>(c));
  }
  int sync() override { return inner_->pubsync(); }

 private:
  std::ostream& out_;
  std::streambuf* inner_;
  std::string prefix_;
  bool atLineStart_ = true;
};

int runReader(const std::vector<std::string>& operands) {
  std::string given;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) given += ' ';
    given += operands[i];
  }
  const std::string tail = enterDirectoryOf(given).name;
  std::string lastScreen;
  int status = 0;
  try {
    qv::TerminalPlatform t;
    qv::Program p(qv::Platform{t.screen, t.keys, t.mouse, t.files, t.shell, t.video});
    p.commandLineTail = tail;
    qv::runProgram(p, qv::Step::startProgram);
    if (!p.quitByCommand) lastScreen = screenText(t.screen, t.session.charset());
    status = p.exitStatus;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvane: %s\n", error.what());
    return 1;
  }
  // The terminal's own screen comes back when the program ends; an abort leaves its messages
  // there, as the PC's screen kept them.
  std::fputs(lastScreen.c_str(), stdout);
  return status;
}

// A language tag of the shape BCP 47 gives them: letters, then parts of letters and digits
// after minus signs ("en", "de-CH", "zh-Hant-TW").
bool isLanguageTag(const std::string& tag) {
  std::size_t part = 0;  // the length of the part so far
  for (std::size_t i = 0; i < tag.size(); ++i) {
    const char c = tag[i];
    const bool letter = qv::isAsciiLetter(c);
    const bool digit = c >= '0' && c <= '9';
    if (c == '-' && part > 0 && i + 1 < tag.size()) {
      part = 0;
    } else if ((letter || (digit && i > part)) && part < 8) {
      ++part;
    } else {
      return false;
    }
  }
  return part > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const qv::ParsedCommandLine line = qv::parseCommandLine(argc, argv,
                                                          {{"check", true},
                                                           {"export-html", true},
                                                           {"lang", true},
                                                           {"help", false},
                                                           {"version", false}});
  switch (line.problem) {
    case qv::OptionProblem::none:
      break;
    case qv::OptionProblem::unknown:
      return usageError("unknown option " + line.option);
    case qv::OptionProblem::missingValue:
      if (line.option == "--check") return usageError("--check takes a NAME");
      if (line.option == "--lang")
        return usageError("--lang takes a language tag such as en or de-CH");
      return usageError("--export-html takes a NAME and a DIR");
    case qv::OptionProblem::unwantedValue:
      return usageError(line.option + " takes no operand");
  }
  // --lang goes with the export; the others say what the run does, one of them at most.
  std::string language = "en";
  bool languageGiven = false;
  std::vector<qv::GivenOption> modes;
  for (const qv::GivenOption& given : line.options) {
    if (given.name != "lang") {
      modes.push_back(given);
      continue;
    }
    if (languageGiven) return usageError("--lang is given twice");
    if (!isLanguageTag(*given.value))
      return usageError("--lang takes a language tag such as en or de-CH");
    language = *given.value;
    languageGiven = true;
  }
  if (modes.size() > 1) {
    const std::string& first = modes[0].name;
    const std::string& second = modes[1].name;
    if (first == second) return usageError("--" + first + " is given twice");
    return usageError("--" + first + " and --" + second + " cannot be given together");
  }
  if (languageGiven && (modes.empty() || modes[0].name != "export-html"))
    return usageError("--lang goes with --export-html");
  if (modes.empty()) return runReader(line.operands);
  const qv::GivenOption& option = modes[0];
  const std::size_t operands = line.operands.size();
  if (option.name == "help" || option.name == "version") {
    if (operands != 0) return usageError("--" + option.name + " takes no operand");
    std::fputs(option.name == "help" ? usage : version, stdout);
    return afterOutput(0);
  }
  qv::DiskFiles files;
  qv::ShellInterpreter shell{nullptr, nullptr};
  ToolStreams streams;  // only asked where programs are, never run
  // Both stream every text and keep bounded tables; should the memory still not do, they say
  // so rather than end with an exception (the export has thrown away what it had not finished).
  const auto inMemory = [&](const std::function<int()>& tool) {
    try {
      return tool();
    } catch (const std::bad_alloc&) {
      streams.out.flush();
      std::fprintf(stderr, "quorvane: there is not enough memory to go through %s\n",
                   option.value->c_str());
      return afterOutput(qv::exitProblems, &streams.out);
    }
  };
  if (option.name == "check") {
    if (operands != 0) return usageError("--check takes one NAME");
    const EnteredName entered = enterDirectoryOf(*option.value);
    const LinePrefixBuffer shownFromHere(streams.out, entered.directory);
    return inMemory([&] {
      const int status = qv::runCheck(files, shell, entered.name, streams.out, streams.error);
      streams.out.flush();
      return afterOutput(status, &streams.out);
    });
  }
  if (operands != 1) return usageError("--export-html takes a NAME and a DIR");
  // The site goes where the command was started, whatever directory the document is in.
  const std::optional<std::string> site = qv::absolutePath(line.operands[0]);
  const EnteredName entered = enterDirectoryOf(*option.value);
  const bool moved = !entered.directory.empty() && site;
  return inMemory([&] {
    const int status =
        qv::runExportHtml(files, shell, entered.name, moved ? *site : line.operands[0], language,
                          streams.out, streams.error);
    streams.out.flush();
    return afterOutput(status, &streams.out);
  });
}
