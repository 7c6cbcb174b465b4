#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qv {

/// The header of a PCX file as the mode choice and the palette loader read it: bytes 0 to 67
/// are the first 68 bytes of the file header; bytes 68 to 835 the 256-colour palette of an
/// 8-bit picture (the last 768 bytes of its file), spaces for other pictures.
using PictureHeaderBlock = std::vector<std::uint8_t>;
inline constexpr std::size_t pictureHeaderBlockSize = 836;
/// A block of 836 spaces, as the picture display makes it before the header is read.
PictureHeaderBlock makePictureHeaderBlock();

/// The state that the header reader fills and the drawing routines read and finish: the open
/// picture file, the header fields the drawing needs, the read buffer and its counter.
struct PictureReader {
  Handle pictureFile = 0;
  bool fileOpen = false;  ///< pictureFile is open and must be closed
  std::uint8_t bitsPerPixel = 0;
  std::int16_t xMin = 0;
  std::int16_t yMin = 0;
  std::int16_t xMax = 0;
  std::int16_t yMax = 0;
  std::uint16_t hResolution = 0;
  std::uint16_t vResolution = 0;
  std::uint8_t planeCount = 0;
  std::uint16_t bytesPerLine = 0;  ///< bytes of one plane of one scan line, padding included
  std::string pictureName;         ///< at most maxPictureName characters
  std::array<std::uint8_t, 513> readBuffer{};
  /// Before a block read the bytes to read; after it the bytes of the block not yet taken.
  /// The next byte to take is at position 512 - blockCount.
  std::int16_t blockCount = 0;
  std::uint16_t startOffset = 0;  ///< video memory offset where planar drawing begins
  /// Positions of readBuffer below this hold bytes of the file; a shorter block than asked
  /// means the file has ended.
  std::int16_t bufferEnd = 0;
};

inline constexpr std::size_t maxPictureName = 65;

/// Opens the picture file, checks the header, copies it into the block (with the palette of
/// an 8-bit picture) and leaves the file at offset 128 with blockCount 513. Returns -1 when
/// the file is open and ready for drawing; 0 on any failure, the file then closed. Refused:
/// an empty or too long name, a missing or unreadable file, one shorter than 128 bytes, an
/// encoding other than 1, a layout that is neither 8 bits in one plane nor 1 bit in 1 to 4
/// planes, a bytesPerLine of 0, and an 8-bit picture whose palette cannot be read.
std::int16_t readPictureHeader(Files& files, PictureReader& reader, const std::string& name,
                               PictureHeaderBlock& block);

/// Reads blockCount bytes of the picture file into readBuffer from `position` on, then sets
/// blockCount to 512. Returns false when the read failed.
bool readPictureBlock(Files& files, PictureReader& reader, int position);

/// Closes the picture file if it is open; a failing close is not reported.
void closePictureFile(Files& files, PictureReader& reader);

}  // namespace qv
