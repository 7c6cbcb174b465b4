#pragma once

#include <string>

namespace qv {

class VideoAdapter;

/// How a terminal is sent a picture: pixels where it takes them, else Unicode block symbols in
/// true colour or in the 256-colour palette; 16 or 8 colours only on a terminal that has no
/// more (their dark shades may show as bright ones, but that is all such a terminal can show).
enum class PictureOutput { kitty, sixels, trueColorSymbols, symbols256, symbols16, symbols8 };

/// The way the terminal described by an environment (TERM, COLORTERM, TMUX, ...) takes
/// pictures, on a terminal that its description gives `colors` colours: symbols never use
/// more colours than that.
PictureOutput pictureOutputFor(char** environment, int colors = 256);

/// The bytes that draw the adapter's screen over `columns` x `rows` cells from the top-left
/// corner of the terminal, the PC's 4:3 screen stretched over them. Cells are `cellWidth` x
/// `cellHeight` pixels for the pixel outputs. Symbols are Unicode blocks where `unicode`, else
/// (a terminal whose character set is not UTF-8) blanks in their colours.
std::string framebufferImage(const VideoAdapter& video, PictureOutput output, int columns, int rows,
                             int cellWidth = 8, int cellHeight = 16, bool unicode = true);

/// Shows the adapter's framebuffer full screen on the terminal (standard output), in the best
/// way the terminal supports, over the 80 x 25 cells of the PC's screen at the top left. The
/// terminal presenter calls it while a graphics mode is set and repaints the text screen after.
/// `colors`: the colours of the terminal's description; `unicode`: its character set is UTF-8.
void showFramebuffer(const VideoAdapter& video, int colors, bool unicode);

}  // namespace qv
