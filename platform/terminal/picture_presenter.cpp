#include "platform/terminal/picture_presenter.h"

#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/video_adapter.h"

extern char** environ;

namespace qv {

namespace {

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
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
  PictureOutput output = PictureOutput::symbols256;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    output = PictureOutput::kitty;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    output = PictureOutput::sixels;
  } else if (colors < 16) {
    // Pixels bring their own colours; symbols keep to what the terminal has.
    output = PictureOutput::symbols8;
  } else if (colors < 256) {
    output = PictureOutput::symbols16;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
    output = PictureOutput::trueColorSymbols;
  }
  chafa_term_info_unref(info);
  return output;
}

std::string framebufferImage(const VideoAdapter& video, PictureOutput output, int columns, int rows,
                             int cellWidth, int cellHeight) {
  if (video.width() <= 0 || video.height() <= 0 || columns <= 0 || rows <= 0) return {};
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, columns, rows);
  chafa_canvas_config_set_cell_geometry(config, std::max(cellWidth, 1), std::max(cellHeight, 1));
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(config, symbols);
  // The PC's colours are few and flat: dithering would only add noise.
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaPixelMode pixelMode = CHAFA_PIXEL_MODE_SYMBOLS;
  ChafaCanvasMode canvasMode = CHAFA_CANVAS_MODE_TRUECOLOR;
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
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
  chafa_canvas_config_set_pixel_mode(config, pixelMode);
  chafa_canvas_config_set_canvas_mode(config, canvasMode);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  const std::vector<std::uint8_t> pixels = rgbaPixels(video);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(), video.width(),
                               video.height(), video.width() * 4);
  GString* printed = chafa_canvas_print(canvas, info);
  const std::string text(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  chafa_term_info_unref(info);
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);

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

void showFramebuffer(const VideoAdapter& video, int colors) {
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
  const std::string image = framebufferImage(video, pictureOutputFor(environ, colors), columns,
                                             rows, cellWidth, cellHeight);
  std::fwrite(image.data(), 1, image.size(), stdout);
  std::fflush(stdout);
}

}  // namespace qv
