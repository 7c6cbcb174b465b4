// libFuzzer target: the PCX header reader, the mode choice, the palette loader and both drawing
// routines on any file. Whatever the bytes, the file is read in a bounded number of blocks and
// closed at the end, the write registers are back at their standard values, and the picture is
// drawn only inside the screen of its mode: nothing below its last row, nothing right of its
// width (planar) or of its line length (linear), nothing in planes it does not have.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/memory_files.h"
#include "pictures/picture_drawing.h"
#include "platform/video_adapter.h"

namespace {

int le16(const std::uint8_t* data, std::size_t at) {
  return static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
}

// The adapter with its memory open to the checks below.
struct InspectedVideo : qv::VideoAdapter {
  const std::vector<std::uint8_t>& plane(int k) const {
    return planes_[static_cast<std::size_t>(k)];
  }
  const std::vector<std::uint8_t>& linear() const { return linear_; }
};

bool zeroFrom(const std::vector<std::uint8_t>& memory, std::size_t from, std::size_t to) {
  static const std::vector<std::uint8_t> zeros(qv::VideoAdapter::memorySize, 0);
  to = std::min(to, memory.size());
  return from >= to || std::memcmp(memory.data() + from, zeros.data(), to - from) == 0;
}

// Only the bytes of planar memory that the header allows are drawn.
bool drawnInside(const InspectedVideo& video, const std::uint8_t* data) {
  const int rows = std::clamp(le16(data, 10) - le16(data, 6) + 1, 0, video.height());
  const int width = le16(data, 8) - le16(data, 4) + 1;
  const int planes = data[65];
  const auto wholeBytes = static_cast<std::size_t>(width > 0 ? std::min(width / 8, 80) : 0);
  const int lastPixels = width > 0 && width / 8 < 80 ? width % 8 : 0;
  const auto outsideMask = static_cast<std::uint8_t>(0xFF >> lastPixels);
  for (int k = 0; k < 4; ++k) {
    const std::vector<std::uint8_t>& memory = video.plane(k);
    if (k >= planes) {
      if (!zeroFrom(memory, 0, memory.size())) return false;
      continue;
    }
    for (std::size_t row = 0; row < static_cast<std::size_t>(rows); ++row) {
      const std::size_t start = row * 80;
      if (wholeBytes < 80 && (memory[start + wholeBytes] & outsideMask) != 0) return false;
      if (!zeroFrom(memory, start + wholeBytes + 1, start + 80)) return false;
    }
    if (!zeroFrom(memory, static_cast<std::size_t>(rows) * 80, memory.size())) return false;
  }
  return true;
}

// Only the bytes of linear memory that the header allows are drawn.
bool drawnInsideLinear(const InspectedVideo& video, const std::uint8_t* data) {
  const int rows = std::clamp(le16(data, 10) - le16(data, 6) + 1, 0, video.height());
  const auto lineLength = static_cast<std::size_t>(std::min(data[66] | data[67] << 8, 320));
  const std::vector<std::uint8_t>& memory = video.linear();
  for (std::size_t row = 0; row < static_cast<std::size_t>(rows); ++row)
    if (!zeroFrom(memory, row * 320 + lineLength, row * 320 + 320)) return false;
  return zeroFrom(memory, static_cast<std::size_t>(rows) * 320, memory.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::MemoryFiles files;
  files.put("PIC.PCX", std::string(reinterpret_cast<const char*>(data), size));
  InspectedVideo video;
  const bool shown = qv::drawPictureFile(files, video, "PIC.PCX");
  if (files.openCount() != 0) std::abort();
  // The header, the palette, then blocks of 512 bytes until the data or the file ends.
  if (files.reads > static_cast<std::int64_t>(size / 512) + 4) std::abort();
  if (!shown) return 0;
  if (video.mapMask() != 0x0F || video.graphicsRegister(qv::VideoAdapter::bitMask) != 0xFF ||
      video.graphicsRegister(qv::VideoAdapter::enableSetReset) != 0 ||
      video.graphicsRegister(qv::VideoAdapter::dataRotate) != 0)
    std::abort();
  const bool inside = video.planar()         ? drawnInside(video, data)
                      : video.mode() == 0x13 ? drawnInsideLinear(video, data)
                                             : false;  // a picture is shown in a graphics mode
  if (!inside) std::abort();
  return 0;
}
