#include "publish/html_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/text_import.h"
#include "pictures/picture_drawing.h"
#include "platform/device_error.h"
#include "platform/pc_colors.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"
#include "platform/text/line_rules.h"
#include "platform/video_adapter.h"
#include "publish/check.h"
#include "publish/document_walk.h"
#include "publish/png_file.h"
#include "shell/program.h"

namespace qv {

namespace {

using namespace std::string_view_literals;

// A name for a file of the site made from a name a document gives: only letters, digits,
// "-" and "_", so that it can neither leave the directory nor be taken for anything else.
// `taken` holds the names given so far in capitals: a site copied where names that differ only
// in case are one file (a memory stick, another system) keeps every file.
std::string siteName(std::string name, const char* dropped, const char* extension,
                     std::set<std::string>& taken) {
  if (name.size() >= 4 && name.ends_with(dropped)) name.resize(name.size() - 4);
  for (char& c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  if (name.empty()) name = "_";
  std::string chosen = name + extension;
  for (int n = 2; taken.contains(upperCase(chosen)); ++n)
    chosen = name + "-" + std::to_string(n) + extension;
  taken.insert(upperCase(chosen));
  return chosen;
}

void appendEscaped(std::string& html, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '&':
        html += "&amp;";
        break;
      case '"':
        html += "&quot;";
        break;
      default:
        html += c;
    }
  }
}

// The bytes that stand for themselves in a page: printable ASCII but the ones HTML escapes.
constexpr std::array<bool, 256> plainInHtml = [] {
  std::array<bool, 256> plain{};
  for (std::size_t b = 32; b < 127; ++b)
    plain[b] = b != '<' && b != '>' && b != '&' && b != '"';
  return plain;
}();

// The length of the run of plain bytes at the start of `bytes`; sixteen at a time with SSE2
// (a byte below 32 or above 127 is below 32 as a signed byte).
std::size_t plainRun(std::string_view bytes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const auto set = [](char c) { return _mm_set1_epi8(c); };
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    const __m128i odd = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(b, set(32)), _mm_cmpeq_epi8(b, set(127))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, set('<')), _mm_cmpeq_epi8(b, set('>'))),
                     _mm_or_si128(_mm_cmpeq_epi8(b, set('&')), _mm_cmpeq_epi8(b, set('"')))));
    if (const int mask = _mm_movemask_epi8(odd))
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < bytes.size() && plainInHtml[static_cast<std::uint8_t>(bytes[i])])
    ++i;
  return i;
}

// The text of a line as the screen shows it: code page 437 turned into UTF-8 (as cp437Glyphs
// turns it), escaped; the runs of plain ASCII that most lines are go over as they are.
void appendCp437(std::string& html, std::string_view bytes) {
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t to = from + plainRun(bytes.substr(from));
    html.append(bytes.data() + from, to - from);
    if (to == bytes.size()) return;
    appendEscaped(html, cp437Glyphs(bytes.substr(to, 1)));
    from = to + 1;
  }
}

// "#RRGGBB" of a colour number of the text screen.
std::string cssColour(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(textColorRgb(number)));
  return text;
}

std::string styleSheet() {
  const ColorScheme colours;
  return "html, body { margin: 0; background: " + cssColour(colours.normalBackground) +
         "; }\n"
         "pre.screen { width: 80ch; margin: 0 auto; padding: 0.5em 0; font-family: \"DejaVu Sans "
         "Mono\", \"Liberation Mono\", monospace; font-size: 16px; line-height: 1.25; color: " +
         cssColour(colours.normalForeground) +
         "; background: " + cssColour(colours.normalBackground) +
         "; white-space: pre; }\n"
         ".link { color: " +
         cssColour(colours.linkForeground) + "; background: " + cssColour(colours.linkBackground) +
         "; text-decoration: none; }\n"
         "a.link:hover, a.link:focus { text-decoration: underline; }\n"
         ".broken { text-decoration: underline wavy; }\n"
         "pre.screen span:target { outline: 1px dotted; }\n"
         "img.picture { display: block; width: 640px; max-width: 100%; height: auto; "
         "aspect-ratio: 4 / 3; image-rendering: pixelated; }\n"
         "@media (max-width: 80ch) { pre.screen { width: auto; overflow-x: auto; } }\n";
}

// How large a picture is shown: its mode fills the 4:3 screen, so a 640 x 350 picture is
// shown 640 x 480 and a 320 x 200 one 320 x 240.
struct ShownSize {
  int width = 0;
  int height = 0;
};

// Lines on one page of the site: a browser draws a page of them at once, however long the
// document is.
constexpr std::int64_t linesPerPage = 2000;

// The page of a line.
std::int64_t pageOfLine(std::int64_t line) {
  return line < 1 ? 1 : (line - 1) / linesPerPage + 1;
}

// How many pages a document takes: at least one, an empty page for an empty document.
std::int64_t pageCount(const WalkedDocument& d) {
  return std::max<std::int64_t>(1, pageOfLine(d.shownLines));
}

struct Site {
  std::map<std::size_t, std::string> pages;         // document index -> its first page's file
  std::map<std::string, std::string> pictures;      // picture path on disk -> PNG file
  std::map<std::string, std::string> pictureNames;  // picture path on disk -> name to draw
  std::map<std::string, ShownSize> pictureSizes;    // picture path on disk -> size shown
  std::string language;                             // of every page
};

// The file of page k of a document: NAME.html for the first, NAME.k.html for the others (a
// name made by siteName holds no ".", so no page of one document takes another's name).
std::string pageFile(const Site& site, std::size_t document, std::int64_t k) {
  const std::string& first = site.pages.at(document);
  if (k == 1) return first;
  return first.substr(0, first.size() - 5) + "." + std::to_string(k) + ".html";
}

// The opening tag of a link's word, and its closing tag; `page` is the page the word is on.
std::pair<std::string, std::string> linkTags(const WalkedLink& l, const Site& site,
                                             std::size_t document, std::int64_t page) {
  if (l.broken) {
    std::string open = "<span class=\"link broken\" title=\"";
    appendEscaped(open, visibleText("broken: " + l.problem));
    return {open + "\">", "</span>"};
  }
  std::string href;
  switch (l.kind) {
    case LinkKind::line: {
      // On the page that holds the line.
      const std::int64_t target = std::int64_t(l.link.linkTarget) + 1;
      const std::int64_t targetPage = pageOfLine(target);
      href = (targetPage == page ? "" : pageFile(site, document, targetPage)) + "#L" +
             std::to_string(target);
      break;
    }
    case LinkKind::picture:
      href = site.pictures.at(l.targetPath);
      break;
    case LinkKind::document:
      href = site.pages.at(l.targetDocument);
      break;
    case LinkKind::program: {
      std::string open = "<span class=\"link program\" title=\"";
      appendEscaped(open, "runs the program: " + cp437Glyphs(l.word));
      return {open + "\">", "</span>"};
    }
  }
  std::string open = "<a class=\"link\" href=\"";
  appendEscaped(open, href);
  return {open + "\">", "</a>"};
}

// One line: each column belongs to the first link in table order that covers it, as the jump
// finds it; a run of columns of one link is one element.
void appendLine(std::string& html, std::string_view text, std::int64_t number,
                const std::vector<const WalkedLink*>& links, const Site& site,
                std::size_t document) {
  const std::int64_t page = pageOfLine(number);
  char digits[24];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
  html += "<span id=\"L"sv;
  html.append(digits, written.ptr);
  html += "\">"sv;
  if (links.empty()) {
    appendCp437(html, text);
    html += "</span>\n"sv;
    return;
  }
  // The links were checked against the text as it was read first; should it have changed
  // since, a link covers what is left of its columns in this line.
  std::vector<const WalkedLink*> owner(text.size(), nullptr);
  const auto columns = static_cast<int>(text.size());
  for (const WalkedLink* l : links)
    for (int c = l->link.linkFirstColumn; c <= std::min<int>(l->link.linkLastColumn, columns); ++c)
      if (!owner[static_cast<std::size_t>(c - 1)]) owner[static_cast<std::size_t>(c - 1)] = l;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start + 1;
    while (end < text.size() && owner[end] == owner[start])
      ++end;
    const std::string_view run(text.data() + start, end - start);
    if (owner[start]) {
      const auto [open, close] = linkTags(*owner[start], site, document, page);
      html += open;
      appendCp437(html, run);
      html += close;
    } else {
      appendCp437(html, run);
    }
    start = end;
  }
  html += "</span>\n";
  // Each picture the line's links show, below the line.
  for (const WalkedLink* l : links) {
    if (l->broken || l->kind != LinkKind::picture) continue;
    const std::string& path = l->targetPath;
    const ShownSize size = site.pictureSizes.at(path);
    html += "<img class=\"picture\" src=\"";
    appendEscaped(html, site.pictures.at(path));
    html += "\" alt=\"";
    appendEscaped(html, "Picture " + cp437Glyphs(l->target));
    html += "\" width=\"" + std::to_string(size.width) + "\" height=\"" +
            std::to_string(size.height) + "\">\n";
  }
}

// The title of a document, escaped for HTML: its first line that holds more than blanks,
// without the blanks around it, cut to `longest` characters as they stand in the page
// (validators count "&lt;" as four) with "…" where it is cut; the control file's name when
// there is no such line.
std::string pageTitle(const WalkedDocument& d, std::size_t longest) {
  const auto blank = [](char c) { return showsAsBlank(c); };
  if (const std::string& line = d.titleLine; !line.empty()) {
    const auto first = std::find_if_not(line.begin(), line.end(), blank);
    const auto last = std::find_if_not(line.rbegin(), line.rend(), blank).base();
    std::vector<std::string> characters;  // each as it stands in the page
    for (auto c = first; c != last; ++c) {
      std::string shown;
      appendCp437(shown, std::string_view(&*c, 1));
      characters.push_back(shown);
    }
    const auto width = [](const std::string& shown) {
      // A character in UTF-8 counts one, an escape its length.
      return shown.starts_with('&') ? shown.size() : std::size_t{1};
    };
    std::size_t total = 0;
    for (const std::string& c : characters)
      total += width(c);
    std::string title;
    std::size_t used = 0;
    for (const std::string& c : characters) {
      if (total > longest && used + width(c) > longest - 1) {
        title += "…";
        break;
      }
      title += c;
      used += width(c);
    }
    return title;
  }
  std::string name;
  appendEscaped(name, visibleText(d.controlFile));
  return name;
}

// The files of the site are written under the names its links use, taken exactly: a file in
// DIR whose name differs from one of them only in case is someone else's and stays.
void writeWhole(Files& files, const std::string& path, const std::string& bytes) {
  const Handle file = files.openOutputExactly(path);
  files.write(file, bytes);
  files.close(file);
}

// The head of a page, and the links to the first, previous and next page when the document
// has more than one.
std::string pageHead(const WalkedDocument& d, const Site& site, std::size_t document,
                     std::int64_t page, std::int64_t pages) {
  // A title of at most 70 characters, as validators want it, the page number included.
  const std::string pageNumber =
      pages > 1 ? " (page " + std::to_string(page) + " of " + std::to_string(pages) + ")" : "";
  std::string html = "<!DOCTYPE html>\n<html lang=\"";
  appendEscaped(html, site.language);
  html +=
      "\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"Quorvane Generator " QV_VERSION "\">\n<title>";
  html += pageTitle(d, 70 - pageNumber.size()) + pageNumber;
  html += "</title>\n<style>\n" + styleSheet() + "</style>\n</head>\n<body>\n";
  if (pages > 1) {
    html += "<nav class=\"pages\">";
    const auto step = [&](const char* label, std::int64_t to, bool there) {
      if (!there) return;
      html += "<a href=\"" + pageFile(site, document, to) + "\">" + label + "</a> ";
    };
    step("First page", 1, page > 1);
    step("Previous page", page - 1, page > 1);
    step("Next page", page + 1, page < pages);
    html += "Page " + std::to_string(page) + " of " + std::to_string(pages) + "</nav>\n";
  }
  return html + "<pre class=\"screen\">";
}

std::string pageFoot(const WalkedDocument&, const Site&, std::size_t, std::int64_t, std::int64_t) {
  return "</pre>\n</body>\n</html>\n";
}

// Writes the pages of a document as its text is read again, line by line: each page goes to
// its file, which is complete only when it is closed, and at most a page's worth of HTML is
// held at a time. The first page of the start document is index.html too.
void writePages(Files& files, const std::string& prefix, const Walk& walk, std::size_t document,
                const Site& site) {
  const WalkedDocument& d = walk.documents[document];
  std::map<std::int64_t, std::vector<const WalkedLink*>> byLine;
  for (const WalkedLink& l : d.links)
    if (l.placed) byLine[l.link.linkLine].push_back(&l);
  const std::int64_t pages = pageCount(d);
  std::vector<Handle> outputs;
  std::int64_t page = 0;
  std::string html;
  const auto flush = [&] {
    for (const Handle h : outputs)
      files.write(h, html);
    html.clear();
  };
  const auto endPage = [&] {
    html += pageFoot(d, site, document, page, pages);
    flush();
    for (const Handle h : outputs)
      files.close(h);
    outputs.clear();
  };
  const auto startPage = [&](std::int64_t k) {
    page = k;
    outputs.push_back(files.openOutputExactly(prefix + pageFile(site, document, k)));
    if (document == 0 && k == 1) outputs.push_back(files.openOutputExactly(prefix + "index.html"));
    html += pageHead(d, site, document, k, pages);
  };
  static const std::vector<const WalkedLink*> none;
  startPage(1);
  const Handle text = files.openBinary(d.contents.textFileName);
  std::int64_t number = 0;
  // The lines come in order, and so do the lines links stand on: the next of them is kept at
  // hand rather than looked up for every line.
  auto nextLinked = byLine.begin();
  cutTextLines(files, text, [&](const CutLine& line) {
    if (++number > d.shownLines) return;
    if (pageOfLine(number) != page) {
      endPage();
      startPage(pageOfLine(number));
    }
    while (nextLinked != byLine.end() && nextLinked->first < number)
      ++nextLinked;
    const bool linked = nextLinked != byLine.end() && nextLinked->first == number;
    appendLine(html, line.text, number, linked ? nextLinked->second : none, site, document);
    if (html.size() >= 256 * 1024) flush();
  });
  files.close(text);
  endPage();
}

}  // namespace

int runExportHtml(Files& files, CommandInterpreter& interpreter, const std::string& name,
                  const std::string& directory, const std::string& language, std::ostream& out,
                  std::ostream& err) {
  const std::optional<Walk> walked = walkOrExplain(files, interpreter, name, err);
  if (!walked) return exitUnreadable;
  const Walk& walk = *walked;
  if (walk.documents.front().state != DocumentState::opened) {
    // Nothing to export: say why, as --check says it.
    err << "quorvane: " << visibleText(walk.documents.front().controlFile)
        << " cannot be exported: the reader does not open it\n";
    for (const WalkedDocument& d : walk.documents)
      for (const Problem& problem : d.problems)
        err << problemLine(problem);
    return exitProblems;
  }

  Site site;
  site.language = language;
  std::set<std::string> taken{"INDEX.HTML"};  // the start document's first page, again
  std::size_t brokenLinks = 0;
  for (std::size_t i = 0; i < walk.documents.size(); ++i) {
    const WalkedDocument& d = walk.documents[i];
    if (d.state != DocumentState::opened) continue;
    site.pages[i] = siteName(d.controlFile, ".QVF", ".html", taken);
  }
  for (const auto& [index, file] : site.pages) {
    for (const WalkedLink& l : walk.documents[index].links) {
      if (l.broken) ++brokenLinks;
      if (l.broken || l.kind != LinkKind::picture) continue;
      const std::string& path = l.targetPath;
      if (site.pictures.contains(path)) continue;
      site.pictures[path] = siteName(l.target, ".PCX", ".png", taken);
      site.pictureNames[path] = l.target;
    }
  }

  const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
  // A site of many pages is synced once for each group of them rather than once a page; the
  // files commit one at a time again afterwards, whatever the export's end.
  struct Grouped {
    Files& files;
    explicit Grouped(Files& f) : files(f) { files.commitInGroups(64); }
    ~Grouped() { files.commitInGroups(0); }
  } grouped{files};
  try {
    files.makeDirectories(directory);
    for (const auto& [path, file] : site.pictures) {
      VideoAdapter video;
      if (!drawPictureFile(files, video, site.pictureNames.at(path)))
        throw DeviceError(ErrorNumber::fileNotFound,
                          site.pictureNames.at(path) + ": the picture cannot be read");
      std::vector<std::uint8_t> rgb;
      video.screenRgb24(rgb);
      site.pictureSizes[path] = {video.width(), video.width() * 3 / 4};
      writeWhole(files, prefix + file, encodePng(video.width(), video.height(), rgb));
    }
    for (const auto& [index, file] : site.pages)
      writePages(files, prefix, walk, index, site);
    files.commitWaiting();
  } catch (const std::bad_alloc&) {
    files.discardAll();
    throw;  // said by the command line
  } catch (const std::exception& error) {
    files.discardAll();
    err << "quorvane: " << visibleText(error.what()) << "\n";
    return exitProblems;
  }

  const auto plural = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  out << "Exported " << plural(site.pages.size(), "document", "documents") << " and "
      << plural(site.pictures.size(), "picture", "pictures") << " to " << visibleText(directory)
      << ".\n";
  out << plural(brokenLinks, "link", "links")
      << " that --check reports exported as marked text without a target.\n";
  return exitClean;
}

}  // namespace qv
