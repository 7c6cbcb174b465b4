#pragma once

#include <cstdint>
#include <string>

#include "pictures/picture_reader.h"

namespace qv {

class VideoAdapter;

/// Decodes the run-length encoded image data of a picture with one bit per pixel in 1 to 4
/// planes and draws it through the Map Mask and the Bit Mask from the top-left corner of the
/// screen; closes the file and leaves the write registers at their standard values. What lies
/// beyond the screen's right or bottom edge is cut; the picture ends early where the file
/// ends or a read fails.
void drawPlanarPicture(Files& files, PictureReader& reader, VideoAdapter& video, std::int16_t page);
/// As drawPlanarPicture for one byte per pixel in mode 13h: every byte of a line is a pixel,
/// padding included. Closes the file.
void drawLinearPicture(Files& files, PictureReader& reader, VideoAdapter& video, std::int16_t page);

/// The whole picture display on an adapter: header, mode choice, mode switch, palette and
/// drawing. Returns false when the header reader refuses the file (the adapter untouched).
/// A mode the adapter cannot show closes the file and throws its DeviceError (5).
bool drawPictureFile(Files& files, VideoAdapter& video, const std::string& name);

}  // namespace qv
