#include "pictures/picture_drawing.h"

#include <algorithm>

#include "pictures/pcxheadr.h"
#include "platform/device_error.h"
#include "platform/video_adapter.h"

namespace qv {

namespace {

constexpr std::size_t pageSize = 0x8000;

// The next run of the encoded data: `count` copies of `value`. False at the end of the data
// (the file ended, or a read failed).
bool nextRun(Files& files, PictureReader& r, std::uint8_t& value, int& count) {
  if (r.blockCount <= 0) {
    if (r.blockCount == 0) {
      // The look-ahead byte at 512 is the next lead byte; without it the file has ended.
      if (r.bufferEnd < 513) return false;
      r.readBuffer[0] = r.readBuffer[512];
      r.blockCount = 512;
      if (!readPictureBlock(files, r, 1)) return false;
    } else {
      if (r.blockCount < -1) return false;
      r.blockCount = 513;
      if (!readPictureBlock(files, r, 0)) return false;
    }
  }
  int at = 512 - r.blockCount;
  if (at >= r.bufferEnd) return false;
  const std::uint8_t lead = r.readBuffer[static_cast<std::size_t>(at)];
  --r.blockCount;
  if (lead <= 0xC0) {
    value = lead;
    count = 1;
    return true;
  }
  // The value byte needs no refill test: the look-ahead byte is always behind a lead byte.
  ++at;
  if (at >= r.bufferEnd) return false;
  value = r.readBuffer[static_cast<std::size_t>(at)];
  --r.blockCount;
  count = lead - 0xC0;
  return true;
}

void resetWriteRegisters(VideoAdapter& video) {
  video.setGraphicsRegister(VideoAdapter::enableSetReset, 0);
  video.setGraphicsRegister(VideoAdapter::dataRotate, 0);
  video.setGraphicsRegister(VideoAdapter::bitMask, 0xFF);
  video.setMapMask(0x0F);
}

void setUpWriteMode0(VideoAdapter& video) {
  video.setMapMask(0x0F);
  video.setGraphicsRegister(VideoAdapter::enableSetReset, 0);
  video.setGraphicsRegister(VideoAdapter::colorCompare, 0);
  video.setGraphicsRegister(VideoAdapter::dataRotate, 0);
  video.setGraphicsRegister(VideoAdapter::graphicsMode, 0);
  video.setGraphicsRegister(VideoAdapter::bitMask, 0xFF);
  video.setGraphicsRegister(VideoAdapter::colorDontCare, 0x0F);
}

// Rows to draw: the picture's height, cut at the bottom of the screen; 0 for no rows at all.
int rowsToDraw(const PictureReader& r, const VideoAdapter& video) {
  const int height = r.yMax - r.yMin + 1;
  return std::clamp(height, 0, video.height());
}

}  // namespace

void drawPlanarPicture(Files& files, PictureReader& r, VideoAdapter& video, std::int16_t page) {
  const std::size_t base = pageSize * static_cast<std::size_t>(page & 1) + r.startOffset;
  setUpWriteMode0(video);
  const int rows = rowsToDraw(r, video);
  const bool layoutOk = r.planeCount >= 1 && r.planeCount <= 4 && r.bytesPerLine > 0;
  if (rows > 0 && layoutOk && readPictureBlock(files, r, 0)) {
    const int width = r.xMax - r.xMin + 1;
    const int bytesPerLine = r.bytesPerLine;
    const int planeEnd = 1 << r.planeCount;
    // Bytes of a plane line with 8 pixels of the picture, within the screen's 80; then the
    // byte with the last 1 to 7 pixels, if any; the rest is padding or off the screen.
    const int wholeBytes = width > 0 ? std::min(width / 8, VideoAdapter::planarBytesPerRow) : 0;
    const int lastPixels = width > 0 ? width % 8 : 0;
    const int partialByte =
        lastPixels && width / 8 < VideoAdapter::planarBytesPerRow ? width / 8 : -1;
    const auto partialMask = static_cast<std::uint8_t>(0xFF << (8 - lastPixels));
    int bytesDone = 0;
    int planeMask = 1;
    int rowsDone = 0;
    std::size_t rowAddress = base;
    video.setMapMask(1);
    std::uint8_t value = 0;
    int count = 0;
    while (rowsDone < rows && nextRun(files, r, value, count)) {
      while (count > 0) {
        // The part of the run that falls in this plane line, written as successive bytes.
        const int chunk = std::min(count, bytesPerLine - bytesDone);
        const int chunkEnd = bytesDone + chunk;
        if (bytesDone < wholeBytes)
          video.writeRun(rowAddress + static_cast<std::size_t>(bytesDone),
                         static_cast<std::size_t>(std::min(chunkEnd, wholeBytes) - bytesDone),
                         value);
        if (partialByte >= bytesDone && partialByte < chunkEnd) {
          const std::size_t address = rowAddress + static_cast<std::size_t>(partialByte);
          video.setGraphicsRegister(VideoAdapter::bitMask, partialMask);
          video.read(address);
          video.write(address, value);
          video.setGraphicsRegister(VideoAdapter::bitMask, 0xFF);
        }
        count -= chunk;
        bytesDone = chunkEnd;
        if (bytesDone < bytesPerLine) continue;
        bytesDone = 0;
        planeMask <<= 1;
        if (planeMask == planeEnd) {
          planeMask = 1;
          rowAddress += VideoAdapter::planarBytesPerRow;
          // What a run carries past the last scan line is dropped.
          if (++rowsDone == rows) break;
        }
        video.setMapMask(static_cast<std::uint8_t>(planeMask));
      }
    }
  }
  closePictureFile(files, r);
  resetWriteRegisters(video);
}

void drawLinearPicture(Files& files, PictureReader& r, VideoAdapter& video, std::int16_t page) {
  const std::size_t base = pageSize * static_cast<std::size_t>(page & 1);
  const int rows = rowsToDraw(r, video);
  if (rows > 0 && r.bytesPerLine > 0 && readPictureBlock(files, r, 0)) {
    const int bytesPerLine = r.bytesPerLine;
    // Every byte of a line is a pixel, padding included, as far as the screen's 320.
    const int shownBytes = std::min(bytesPerLine, VideoAdapter::linearBytesPerRow);
    int bytesDone = 0;
    int rowsDone = 0;
    std::size_t rowAddress = base;
    std::uint8_t value = 0;
    int count = 0;
    while (rowsDone < rows && nextRun(files, r, value, count)) {
      while (count > 0) {
        const int chunk = std::min(count, bytesPerLine - bytesDone);
        const int chunkEnd = bytesDone + chunk;
        if (bytesDone < shownBytes)
          video.writeRun(rowAddress + static_cast<std::size_t>(bytesDone),
                         static_cast<std::size_t>(std::min(chunkEnd, shownBytes) - bytesDone),
                         value);
        count -= chunk;
        bytesDone = chunkEnd;
        if (bytesDone < bytesPerLine) continue;
        bytesDone = 0;
        rowAddress += VideoAdapter::linearBytesPerRow;
        if (++rowsDone == rows) break;
      }
    }
  }
  closePictureFile(files, r);
}

bool drawPictureFile(Files& files, VideoAdapter& video, const std::string& name) {
  PictureHeaderBlock block = makePictureHeaderBlock();
  PictureReader reader;
  if (readPictureHeader(files, reader, name, block) != -1) return false;
  const std::int16_t m = choosePictureMode(block);
  try {
    video.setMode(displayModeFor(m));
  } catch (const DeviceError&) {
    closePictureFile(files, reader);
    throw;
  }
  loadPicturePalette(video, block, m);
  if (m == vga256PictureMode) {
    drawLinearPicture(files, reader, video, 0);
  } else {
    drawPlanarPicture(files, reader, video, 0);
  }
  return true;
}

}  // namespace qv
