/*
 * Checks a PCX header into the fields of a PictureReader, then supplies the image data block by
 * block. The header reader must succeed first: it opens the file and leaves it at the start of the
 * image data, where the block reader goes on. Both share the handle, the buffer and blockCount. A
 * DeviceError from the file services ends here as a return value.
 */
#include "pictures/picture_reader.h"

#include <algorithm>
#include <span>

#include "platform/device_error.h"

namespace qv {

namespace {

constexpr std::size_t headerSize = 128;
constexpr std::size_t paletteSize = 768;
constexpr std::size_t headerBytesKept = 68;

// Low byte first: 3Fh 01h gives 319. FFh FFh gives -1 here and 65535 in word.
std::int16_t signedWord(const std::array<std::uint8_t, 513>& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

std::uint16_t word(const std::array<std::uint8_t, 513>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The two layouts the drawing routines know: one byte per pixel, or one bit in 1 to 4 planes.
bool layoutSupported(const PictureReader& r) {
  if (r.bitsPerPixel == 8) return r.planeCount == 1;
  return r.bitsPerPixel == 1 && r.planeCount >= 1 && r.planeCount <= 4;
}

// Reads until the span is full or the file ends: a read may give fewer bytes than asked for
// (a pipe, a network file system) without the file ending there.
std::size_t readFull(Files& files, Handle h, std::span<std::uint8_t> into) {
  std::size_t have = 0;
  while (have < into.size()) {
    // Each read goes on behind the bytes already there; only a read of 0 bytes counts as the end.
    const std::size_t got = files.read(h, into.subspan(have));
    if (got == 0) break;
    have += got;
  }
  return have;
}

}  // namespace

PictureHeaderBlock makePictureHeaderBlock() {
  return PictureHeaderBlock(pictureHeaderBlockSize, ' ');
}

void closePictureFile(Files& files, PictureReader& reader) {
  if (!reader.fileOpen) return;
  // Cleared before the close, so that a close that throws is not tried again on the same handle.
  reader.fileOpen = false;
  try {
    files.close(reader.pictureFile);
  } catch (const DeviceError&) {
    // The picture is read only: a failing close loses nothing.
  }
}

std::int16_t readPictureHeader(Files& files, PictureReader& reader, const std::string& name,
                               PictureHeaderBlock& block) {
  reader.startOffset = 0;
  const auto fail = [&]() -> std::int16_t {
    closePictureFile(files, reader);
    return 0;
  };
  // A picture still open from an earlier call is closed before its handle is overwritten.
  closePictureFile(files, reader);
  if (name.empty() || name.size() > maxPictureName) return fail();
  reader.pictureName = name;
  try {
    reader.pictureFile = files.openBinary(reader.pictureName);
    // Set only once the open has succeeded: when it throws, fail finds nothing to close.
    reader.fileOpen = true;
    files.seek(reader.pictureFile, 0);
    auto& buffer = reader.readBuffer;
    if (readFull(files, reader.pictureFile, std::span(buffer.data(), headerSize)) < headerSize)
      return fail();
    reader.blockCount = 513;
    if (buffer[2] != 1) return fail();
    reader.bitsPerPixel = buffer[3];
    reader.xMin = signedWord(buffer, 4);
    reader.yMin = signedWord(buffer, 6);
    reader.xMax = signedWord(buffer, 8);
    reader.yMax = signedWord(buffer, 10);
    reader.hResolution = word(buffer, 12);
    reader.vResolution = word(buffer, 14);
    reader.planeCount = buffer[65];
    reader.bytesPerLine = word(buffer, 66);
    if (!layoutSupported(reader) || reader.bytesPerLine == 0) return fail();
    // The header copy and the palette read need 68 + 768 = 836 bytes and do not check again.
    if (block.size() < pictureHeaderBlockSize) return fail();
    std::copy_n(buffer.begin(), headerBytesKept, block.begin());
    if (reader.bitsPerPixel != 8) return -1;
    const std::int64_t size = files.fileSize(reader.pictureName);
    // Keeps the seek from going negative; in a file of 1000 bytes the palette starts at 232.
    if (size < static_cast<std::int64_t>(paletteSize)) return fail();
    files.seek(reader.pictureFile, size - static_cast<std::int64_t>(paletteSize));
    if (readFull(files, reader.pictureFile,
                 std::span(block.data() + headerBytesKept, paletteSize)) < paletteSize)
      return fail();
    files.seek(reader.pictureFile, static_cast<std::int64_t>(headerSize));
    return -1;
  } catch (const DeviceError&) {
    return fail();
  }
}

bool readPictureBlock(Files& files, PictureReader& reader, int position) {
  // Position and count are kept within the 513 bytes: at position 1, a blockCount of 513 reads
  // only 512.
  position = std::clamp(position, 0, static_cast<int>(reader.readBuffer.size()));
  const int room = static_cast<int>(reader.readBuffer.size()) - position;
  const int wanted = std::clamp(static_cast<int>(reader.blockCount), 0, room);
  reader.blockCount = 512;
  // Stands when the file is closed or the read throws: nothing from position on then counts as
  // read.
  reader.bufferEnd = static_cast<std::int16_t>(position);
  if (!reader.fileOpen) return false;
  try {
    const std::size_t got = files.read(
        reader.pictureFile,
        std::span(reader.readBuffer.data() + position, static_cast<std::size_t>(wanted)));
    reader.bufferEnd = static_cast<std::int16_t>(position + static_cast<int>(got));
    return true;
  } catch (const DeviceError&) {
    return false;
  }
}

}  // namespace qv
