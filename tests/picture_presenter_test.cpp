/*
 * Checks which kind of output is chosen from a terminal's environment and colour count, and what
 * bytes a picture becomes in each kind. Nothing is sent to a terminal: a frame of two flat colours
 * goes through framebufferImage, and the returned string is searched for escape sequences that
 * must or must not be there. The helpers sort colour codes into wide ones (256 or direct colours)
 * and the sixteen ANSI ones, so a test can demand one sort and forbid the other. The tests share
 * no state and can run in any order.
 */
#include "platform/terminal/picture_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/video_adapter.h"

namespace qv {
namespace {

// Mode 13h, the left half in colour 1 (blue, 0000AAh), the right half in 14 (yellow, FFFF55h).
VideoAdapter halfBlueHalfYellow() {
  VideoAdapter video;
  video.setMode(0x13);
  // One byte per pixel, 320 x 200 = 64000. Offset 479 is column 159 of the second row and still
  // blue; offset 480 is column 160 and yellow.
  for (std::size_t i = 0; i < 64000; ++i)
    video.write(i, (i % 320) < 160 ? 1 : 14);
  return video;
}

PictureOutput outputFor(std::vector<const char*> environment, int colors = 256) {
  // The list has to end in a null pointer, as environ does. The vector is taken by value so that
  // the end can be added here.
  environment.push_back(nullptr);
  return pictureOutputFor(const_cast<char**>(environment.data()), colors);
}

// Every SGR colour parameter that selects from the 256 colours or gives a direct colour.
bool hasWideColourCodes(const std::string& text) {
  // The leading 3 or 4 is left out, so one search finds both the foreground (38) and the
  // background (48) form.
  return text.find("8;5;") != std::string::npos || text.find("8;2;") != std::string::npos;
}

// The colour parameters of every SGR sequence that are not 256-colour or direct colours.
std::vector<int> sixteenColourParameters(const std::string& text) {
  std::vector<int> found;
  static const std::regex sgr("\033\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), sgr); it != std::sregex_iterator();
       ++it) {
    std::vector<int> p;
    std::stringstream list((*it)[1].str());
    // An empty parameter counts as 0, its default in SGR, and so never reaches std::stoi, which
    // would throw.
    for (std::string n; std::getline(list, n, ';');)
      p.push_back(n.empty() ? 0 : std::stoi(n));
    for (std::size_t i = 0; i < p.size(); ++i) {
      if ((p[i] == 38 || p[i] == 48) && i + 1 < p.size()) {
        // Steps over the operands of a wide colour: 5;n is two parameters, 2;r;g;b is four.
        // Otherwise the 34 in 38;5;34 would be taken for ANSI blue.
        i += p[i + 1] == 5 ? 2 : 4;
        continue;
      }
      // The normal and bright foregrounds, then backgrounds. Resets and the default colours 39 and
      // 49 are not reported.
      if ((p[i] >= 30 && p[i] <= 37) || (p[i] >= 40 && p[i] <= 47) || (p[i] >= 90 && p[i] <= 97) ||
          (p[i] >= 100 && p[i] <= 107))
        found.push_back(p[i]);
    }
  }
  return found;
}

TEST(PicturePresenter, ChoosesTheBestOutputTheTerminalHas) {
  EXPECT_EQ(outputFor({"TERM=xterm-256color", "COLORTERM=truecolor"}),
            PictureOutput::trueColorSymbols);
  EXPECT_EQ(outputFor({"TERM=xterm-256color"}), PictureOutput::trueColorSymbols);
  EXPECT_EQ(outputFor({"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}),
            PictureOutput::symbols256);
  EXPECT_EQ(outputFor({"TERM=xterm-kitty", "KITTY_WINDOW_ID=1"}), PictureOutput::kitty);
  EXPECT_EQ(outputFor({"TERM=foot"}), PictureOutput::sixels);
  EXPECT_EQ(outputFor({"TERM=linux"}), PictureOutput::symbols256);
}

// The colour count overrules COLORTERM: with 8 colours even a truecolor claim gives symbols8. A
// count between two sets takes the lower one, so 88 colours give symbols16.
TEST(PicturePresenter, SymbolsKeepToTheTerminalsColourCount) {
  EXPECT_EQ(outputFor({"TERM=xterm"}, 8), PictureOutput::symbols8);
  EXPECT_EQ(outputFor({"TERM=xterm", "COLORTERM=truecolor"}, 8), PictureOutput::symbols8);
  EXPECT_EQ(outputFor({"TERM=screen", "TMUX=/tmp/tmux-0/default,1,0"}, 8), PictureOutput::symbols8);
  EXPECT_EQ(outputFor({"TERM=xterm-16color"}, 16), PictureOutput::symbols16);
  EXPECT_EQ(outputFor({"TERM=xterm-88color"}, 88), PictureOutput::symbols16);
  EXPECT_EQ(outputFor({"TERM=xterm-256color"}, 256), PictureOutput::trueColorSymbols);
  // Pixels bring their own colours.
  EXPECT_EQ(outputFor({"TERM=xterm-kitty", "KITTY_WINDOW_ID=1"}, 8), PictureOutput::kitty);
}

TEST(PicturePresenter, SymbolsInSixteenAndEightColours) {
  const std::string sixteen =
      framebufferImage(halfBlueHalfYellow(), PictureOutput::symbols16, 80, 25);
  EXPECT_FALSE(hasWideColourCodes(sixteen));
  EXPECT_FALSE(sixteenColourParameters(sixteen).empty());
  const std::string eight = framebufferImage(halfBlueHalfYellow(), PictureOutput::symbols8, 80, 25);
  EXPECT_FALSE(hasWideColourCodes(eight));
  const std::vector<int> codes = sixteenColourParameters(eight);
  ASSERT_FALSE(codes.empty());
  // The bright codes 90 to 97 and 100 to 107 are ruled out too, since they lie outside the eight
  // colours.
  for (int code : codes)
    EXPECT_TRUE((code >= 30 && code <= 37) || (code >= 40 && code <= 47)) << code;
  // Blue stays blue and yellow yellow (ANSI 4 and 3).
  const auto has = [&](int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  // Either code will do, because a cell can show a colour as its foreground or as its background.
  EXPECT_TRUE(has(34) || has(44));
  EXPECT_TRUE(has(33) || has(43));
}

TEST(PicturePresenter, TrueColourSymbolsKeepThePicturesColours) {
  const std::string image =
      framebufferImage(halfBlueHalfYellow(), PictureOutput::trueColorSymbols, 80, 25);
  EXPECT_NE(image.find("8;2;0;0;170"), std::string::npos);
  EXPECT_NE(image.find("8;2;255;255;85"), std::string::npos);
  EXPECT_TRUE(sixteenColourParameters(image).empty());
  // Each of the 25 rows is addressed by position, and a row 26 would lie below the screen.
  EXPECT_NE(image.find("\033[1;1H"), std::string::npos);
  EXPECT_NE(image.find("\033[25;1H"), std::string::npos);
  EXPECT_EQ(image.find("\033[26;1H"), std::string::npos);
}

TEST(PicturePresenter, SymbolsIn256ColoursNeverUseTheSixteenColourCodes) {
  const std::string image =
      framebufferImage(halfBlueHalfYellow(), PictureOutput::symbols256, 80, 25);
  // In the 6 x 6 x 6 cube an index is 16 + 36r + 6g + b: blue is 16 + 3 = 19, yellow 16 + 180 + 30
  // + 1 = 227. The closing m keeps 19 from matching 190 to 199.
  EXPECT_NE(image.find("8;5;19m"), std::string::npos) << "blue as 0000AFh, not as ANSI blue";
  EXPECT_NE(image.find("8;5;227m"), std::string::npos) << "yellow as FFFF5Fh";
  EXPECT_EQ(image.find("8;2;"), std::string::npos);
  EXPECT_TRUE(sixteenColourParameters(image).empty());
}

// A terminal whose character set is not UTF-8 gets the picture in blanks of its colours, not
// in block symbols whose UTF-8 it would show as other characters.
TEST(PicturePresenter, WithoutUtf8SymbolsAreBlanksInTheirColours) {
  struct Case {
    PictureOutput output;
    const char* blue;
    const char* yellow;
  };
  const Case cases[] = {{PictureOutput::symbols256, "8;5;19m", "8;5;227m"},
                        {PictureOutput::trueColorSymbols, "8;2;0;0;170", "8;2;255;255;85"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.output));
    const std::string image =
        framebufferImage(halfBlueHalfYellow(), c.output, 80, 25, 8, 16, false);
    EXPECT_NE(image.find(c.blue), std::string::npos);
    EXPECT_NE(image.find(c.yellow), std::string::npos);
    // Any character beyond ASCII takes UTF-8 bytes of 80h or more, so this rules out every block
    // symbol. The cast is needed where char is signed.
    EXPECT_TRUE(std::all_of(image.begin(), image.end(),
                            [](char b) { return static_cast<unsigned char>(b) < 0x80; }));
    EXPECT_NE(image.find("\033[25;1H"), std::string::npos);
  }
}

TEST(PicturePresenter, PixelTerminalsGetAnImage) {
  const VideoAdapter video = halfBlueHalfYellow();
  // Kitty's graphics command opens with ESC _G, a sixel image with the device control string ESC
  // P.
  EXPECT_NE(framebufferImage(video, PictureOutput::kitty, 80, 25).find("\033_Ga=T"),
            std::string::npos);
  EXPECT_NE(framebufferImage(video, PictureOutput::sixels, 80, 25).find("\033P"),
            std::string::npos);
}

TEST(PicturePresenter, TextModeHasNothingToShow) {
  // No mode is set, so the adapter is still in text mode and the result is an empty string.
  VideoAdapter video;
  EXPECT_EQ(framebufferImage(video, PictureOutput::trueColorSymbols, 80, 25), "");
}

}  // namespace
}  // namespace qv
