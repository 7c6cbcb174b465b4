// pcx_to_ppm FILE.PCX OUT.PPM: draws a picture as the program shows it (mode choice, palette,
// drawing into the framebuffer) and writes the mode's whole screen as a binary PPM of the
// colours it shows.

#include <cstdio>
#include <string>
#include <vector>

#include "pictures/picture_drawing.h"
#include "platform/device_error.h"
#include "platform/disk_files.h"
#include "platform/video_adapter.h"

namespace {

bool writePpm(const qv::VideoAdapter& video, const char* path) {
  const int width = video.width();
  const int height = video.height();
  const std::string head =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<std::uint8_t> pixels;
  video.screenRgb24(pixels);
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  const bool written = std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
                       std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorvane-pcx-to-ppm FILE.PCX OUT.PPM\n");
    return 2;
  }
  qv::DiskFiles files;
  qv::VideoAdapter video;
  try {
    if (!qv::drawPictureFile(files, video, argv[1])) {
      std::fprintf(stderr, "File %s not found.\n", argv[1]);
      return 1;
    }
  } catch (const qv::DeviceError& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
  if (!writePpm(video, argv[2])) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
