#include "publish/html_export.h"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "pictures/picture_drawing.h"
#include "platform/cp437.h"
#include "platform/device_error.h"
#include "platform/video_adapter.h"
#include "publish/check.h"
#include "publish/document_walk.h"
#include "publish/png_file.h"
#include "shell/program.h"

namespace qv {

namespace {

// A name for a file of the site made from a name a document gives: only letters, digits,
// "-" and "_", so that it can neither leave the directory nor be taken for anything else.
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
  for (int n = 2; taken.contains(chosen); ++n)
    chosen = name + "-" + std::to_string(n) + extension;
  taken.insert(chosen);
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

// The text of a line as the screen shows it: code page 437 turned into UTF-8.
void appendCp437(std::string& html, std::string_view bytes) {
  appendEscaped(html, cp437Glyphs(bytes));
}

// "#RRGGBB" of a colour number of the text screen, from the adapter's standard palette.
std::string cssColour(int number) {
  static const VideoAdapter standard = [] {
    VideoAdapter video;
    video.setMode(0x12);
    return video;
  }();
  const DacColor dac = standard.dacColor(standard.paletteRegister(number & 15));
  const auto widen = [](int v) { return ((v << 2) | (v >> 4)) & 0xFF; };
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", widen(dac.red), widen(dac.green),
                widen(dac.blue));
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
         "pre.screen span:target { outline: 1px dotted; }\n";
}

struct Site {
  std::map<std::size_t, std::string> pages;         // document index -> page file
  std::map<std::string, std::string> pictures;      // picture path on disk -> PNG file
  std::map<std::string, std::string> pictureNames;  // picture path on disk -> name to draw
};

// The opening tag of a link's word, and its closing tag.
std::pair<std::string, std::string> linkTags(const WalkedLink& l, const Site& site) {
  if (l.broken) {
    std::string open = "<span class=\"link broken\" title=\"";
    appendEscaped(open, visibleText("broken: " + l.problem));
    return {open + "\">", "</span>"};
  }
  std::string href;
  switch (l.kind) {
    case LinkKind::line:
      href = "#L" + std::to_string(std::int64_t(l.link.linkTarget) + 1);
      break;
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
void appendLine(std::string& html, const std::string& text, std::int64_t number,
                const std::vector<const WalkedLink*>& links, const Site& site) {
  html += "<span id=\"L" + std::to_string(number) + "\">";
  std::vector<const WalkedLink*> owner(text.size(), nullptr);
  for (const WalkedLink* l : links)
    for (int c = l->link.linkFirstColumn; c <= l->link.linkLastColumn; ++c)
      if (!owner[static_cast<std::size_t>(c - 1)]) owner[static_cast<std::size_t>(c - 1)] = l;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start + 1;
    while (end < text.size() && owner[end] == owner[start])
      ++end;
    const std::string_view run(text.data() + start, end - start);
    if (owner[start]) {
      const auto [open, close] = linkTags(*owner[start], site);
      html += open;
      appendCp437(html, run);
      html += close;
    } else {
      appendCp437(html, run);
    }
    start = end;
  }
  html += "</span>\n";
}

std::string page(const WalkedDocument& d, const Site& site) {
  // Links whose place is in the text, by line.
  std::map<std::int32_t, std::vector<const WalkedLink*>> byLine;
  for (const WalkedLink& l : d.links)
    if (l.placed) byLine[l.link.linkLine].push_back(&l);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"generator\" content=\"Quorvane Generator " QV_VERSION "\">\n<title>";
  appendEscaped(html, visibleText(d.controlFile));
  html +=
      "</title>\n<style>\n" + styleSheet() + "</style>\n</head>\n<body>\n<pre class=\"screen\">";
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const auto number = static_cast<std::int32_t>(i + 1);
    const auto found = byLine.find(number);
    appendLine(html, d.lines[i], number,
               found == byLine.end() ? std::vector<const WalkedLink*>{} : found->second, site);
  }
  html += "</pre>\n</body>\n</html>\n";
  return html;
}

void writeWhole(Files& files, const std::string& path, const std::string& bytes) {
  const Handle file = files.openOutput(path);
  files.write(file, bytes);
  files.close(file);
}

}  // namespace

int runExportHtml(Files& files, CommandInterpreter& interpreter, const std::string& name,
                  const std::string& directory, std::ostream& out, std::ostream& err) {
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
  std::set<std::string> taken;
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
  try {
    files.makeDirectories(directory);
    for (const auto& [path, file] : site.pictures) {
      VideoAdapter video;
      if (!drawPictureFile(files, video, site.pictureNames.at(path)))
        throw DeviceError(53, site.pictureNames.at(path) + ": the picture cannot be read");
      std::vector<std::uint8_t> rgb;
      video.screenRgb24(rgb);
      writeWhole(files, prefix + file, encodePng(video.width(), video.height(), rgb));
    }
    for (const auto& [index, file] : site.pages)
      writeWhole(files, prefix + file, page(walk.documents[index], site));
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
