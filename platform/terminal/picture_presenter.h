#pragma once

#include <string>

namespace qv {

class VideoAdapter;

/// How a terminal is sent a picture: pixels where it takes them, else Unicode block symbols in
/// true colour or in the 256-colour palette (never 16 colours, whose dark shades terminals
/// show as bright ones).
enum class PictureOutput { kitty, sixels, trueColorSymbols, symbols256 };

/// The way the terminal described by an environment (TERM, COLORTERM, TMUX, ...) takes pictures.
PictureOutput pictureOutputFor(char** environment);

/// The bytes that draw the adapter's screen over `columns` x `rows` cells from the top-left
/// corner of the terminal, the PC's 4:3 screen stretched over them. Cells are `cellWidth` x
/// `cellHeight` pixels for the pixel outputs.
std::string framebufferImage(const VideoAdapter& video, PictureOutput output, int columns, int rows,
                             int cellWidth = 8, int cellHeight = 16);

/// Shows the adapter's framebuffer full screen on the terminal (standard output), in the best
/// way the terminal supports, over the 80 x 25 cells of the PC's screen at the top left. The
/// terminal presenter calls it while a graphics mode is set and repaints the text screen after.
void showFramebuffer(const VideoAdapter& video);

}  // namespace qv
