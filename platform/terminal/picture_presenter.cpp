#include "platform/terminal/picture_presenter.h"

#include <chafa.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/shared_library.h"

#include "platform/video_adapter.h"

extern char** environ;

namespace qv {

namespace {

// libchafa (and glib, which it needs) is loaded only when the first picture is shown: a reader
// that shows no picture does not carry the megabyte and more of these libraries.
struct Chafa {
#define QV_CHAFA_FUNCTIONS(F)              \
  F(chafa_term_db_detect)                  \
  F(chafa_term_db_get_default)             \
  F(chafa_term_db_get_fallback_info)       \
  F(chafa_term_info_have_seq)              \
  F(chafa_term_info_unref)                 \
  F(chafa_canvas_config_new)               \
  F(chafa_canvas_config_set_geometry)      \
  F(chafa_canvas_config_set_cell_geometry) \
  F(chafa_canvas_config_set_symbol_map)    \
  F(chafa_canvas_config_set_dither_mode)   \
  F(chafa_canvas_config_set_pixel_mode)    \
  F(chafa_canvas_config_set_canvas_mode)   \
  F(chafa_canvas_config_unref)             \
  F(chafa_symbol_map_new)                  \
  F(chafa_symbol_map_add_by_tags)          \
  F(chafa_symbol_map_unref)                \
  F(chafa_canvas_new)                      \
  F(chafa_canvas_draw_all_pixels)          \
  F(chafa_canvas_print)                    \
  F(chafa_canvas_unref)
#define QV_CHAFA_POINTER(name) decltype(&::name) name = nullptr;
  QV_CHAFA_FUNCTIONS(QV_CHAFA_POINTER)
  gchar* (*g_string_free)(GString*, gboolean) = nullptr;
  std::string failure;  // why the library could not be used, empty when it can

  Chafa() {
    SharedLibrary library(QV_CHAFA_LIBRARY);
    const auto find = [&](auto& pointer, const char* name) {
      pointer = library.function<std::remove_reference_t<decltype(pointer)>>(name);
    };
#define QV_CHAFA_FIND(name) find(name, #name);
    QV_CHAFA_FUNCTIONS(QV_CHAFA_FIND)
    find(g_string_free, "g_string_free");
    failure = library.failure();
  }
#undef QV_CHAFA_FIND
#undef QV_CHAFA_POINTER
#undef QV_CHAFA_FUNCTIONS
};

// The library, loaded on first use; throws when it cannot be used.
const Chafa& chafa() {
  static const Chafa loaded;
  if (!loaded.failure.empty()) throw std::runtime_error(loaded.failure);
  return loaded;
}

std::vector<std::uint8_t> rgbaPixels(const VideoAdapter& video) {
  const std::vector<std::uint32_t> colors = video.screenRgb();
  std::vector<std::uint8_t> pixels(colors.size() * 4);
  std::size_t at = 0;
  for (const std::uint32_t c : colors) {
    pixels[at++] = static_cast<std::uint8_t>(c >> 16);
    pixels[at++] = static_cast<std::uint8_t>(c >> 8);
    pixels[at++] = static_cast<std::uint8_t>(c);
    pixels[at++] = 0xFF;
  }
  return pixels;
}

}  // namespace

PictureOutput pictureOutputFor(char** environment, int colors) {
  const Chafa& c = chafa();
  ChafaTermInfo* info = c.chafa_term_db_detect(c.chafa_term_db_get_default(), environment);
  PictureOutput output = PictureOutput::symbols256;
  if (c.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    output = PictureOutput::kitty;
  } else if (c.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    output = PictureOutput::sixels;
  } else if (colors < 16) {
    // Pixels bring their own colours; symbols keep to what the terminal has.
    output = PictureOutput::symbols8;
  } else if (colors < 256) {
    output = PictureOutput::symbols16;
  } else if (c.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
    output = PictureOutput::trueColorSymbols;
  }
  c.chafa_term_info_unref(info);
  return output;
}

std::string framebufferImage(const VideoAdapter& video, PictureOutput output, int columns, int rows,
                             int cellWidth, int cellHeight, bool unicode) {
  if (video.width() <= 0 || video.height() <= 0 || columns <= 0 || rows <= 0) return {};
  const Chafa& c = chafa();
  ChafaCanvasConfig* config = c.chafa_canvas_config_new();
  c.chafa_canvas_config_set_geometry(config, columns, rows);
  c.chafa_canvas_config_set_cell_geometry(config, std::max(cellWidth, 1), std::max(cellHeight, 1));
  ChafaSymbolMap* symbols = c.chafa_symbol_map_new();
  // A terminal that is not UTF-8 would show the blocks' UTF-8 as other characters.
  c.chafa_symbol_map_add_by_tags(
      symbols,
      static_cast<ChafaSymbolTags>(unicode ? CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE
                                           : CHAFA_SYMBOL_TAG_SPACE));
  c.chafa_canvas_config_set_symbol_map(config, symbols);
  // The PC's colours are few and flat: dithering would only add noise.
  c.chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaPixelMode pixelMode = CHAFA_PIXEL_MODE_SYMBOLS;
  ChafaCanvasMode canvasMode = CHAFA_CANVAS_MODE_TRUECOLOR;
  ChafaTermInfo* info = c.chafa_term_db_get_fallback_info(c.chafa_term_db_get_default());
  switch (output) {
    case PictureOutput::kitty:
      pixelMode = CHAFA_PIXEL_MODE_KITTY;
      break;
    case PictureOutput::sixels:
      pixelMode = CHAFA_PIXEL_MODE_SIXELS;
      break;
    case PictureOutput::trueColorSymbols:
      break;
    case PictureOutput::symbols256:
      // Colours 16-255 only: the first 16 are the terminal's theme colours and vary.
      canvasMode = CHAFA_CANVAS_MODE_INDEXED_240;
      break;
    case PictureOutput::symbols16:
      canvasMode = CHAFA_CANVAS_MODE_INDEXED_16;
      break;
    case PictureOutput::symbols8:
      canvasMode = CHAFA_CANVAS_MODE_INDEXED_8;
      break;
  }
  c.chafa_canvas_config_set_pixel_mode(config, pixelMode);
  c.chafa_canvas_config_set_canvas_mode(config, canvasMode);
  ChafaCanvas* canvas = c.chafa_canvas_new(config);
  const std::vector<std::uint8_t> pixels = rgbaPixels(video);
  c.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(),
                                 video.width(), video.height(), video.width() * 4);
  GString* printed = c.chafa_canvas_print(canvas, info);
  const std::string text(printed->str, printed->len);
  c.g_string_free(printed, TRUE);
  c.chafa_canvas_unref(canvas);
  c.chafa_term_info_unref(info);
  c.chafa_symbol_map_unref(symbols);
  c.chafa_canvas_config_unref(config);

  std::string out;
  if (pixelMode != CHAFA_PIXEL_MODE_SYMBOLS) {
    if (pixelMode == CHAFA_PIXEL_MODE_KITTY) out += "\033_Ga=d\033\\";  // earlier pictures go
    out += "\033[H" + text;
  } else {
    // Each row goes to its own place: the terminal may not turn a line feed into a new line.
    int row = 1;
    std::size_t start = 0;
    while (start <= text.size() && row <= rows) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out += "\033[" + std::to_string(row) + ";1H" + text.substr(start, end - start);
      start = end + 1;
      ++row;
    }
  }
  out += "\033[0m";
  return out;
}

namespace {

void writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // the terminal is gone; nothing else can be shown either
    done += static_cast<std::size_t>(put);
  }
}

// The picture as the terminal is to receive it, or the words that say why it cannot be shown.
std::string pictureBytes(const VideoAdapter& video, int colors, bool unicode) {
  int columns = 80;
  int rows = 25;
  int cellWidth = 8;
  int cellHeight = 16;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
      cellWidth = size.ws_xpixel / size.ws_col;
      cellHeight = size.ws_ypixel / size.ws_row;
    }
    columns = std::min(columns, static_cast<int>(size.ws_col));
    rows = std::min(rows, static_cast<int>(size.ws_row));
  }
  try {
    return framebufferImage(video, pictureOutputFor(environ, colors), columns, rows, cellWidth,
                            cellHeight, unicode);
  } catch (const std::runtime_error& failure) {
    // Without libchafa no picture can be drawn; the screen says so instead of staying blank.
    return std::string("\033[H\033[0mThe picture cannot be shown: ") + failure.what();
  }
}

}  // namespace

void showFramebuffer(const VideoAdapter& video, int colors, bool unicode) {
  std::fflush(stdout);
  // The picture is drawn by a child process, which loads the library, writes the picture to the
  // terminal and ends: the library, its threads and its work buffers (megabytes for a picture)
  // never become part of the reader, whose memory stays what it was. The child gives the
  // terminal back to no one: the signals whose handlers restore it take their default actions.
  const pid_t child = ::fork();
  if (child == 0) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                             SIGILL, SIGWINCH, SIGTSTP})
      ::signal(signal, SIG_DFL);
    writeAll(pictureBytes(video, colors, unicode));
    ::_exit(0);
  }
  int status = 0;
  if (child > 0) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  }
  // No child could be started, or it ended without drawing: the picture is drawn here.
  writeAll(pictureBytes(video, colors, unicode));
}

}  // namespace qv
