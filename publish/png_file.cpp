/*
 * Turns raw RGB pixels into PNG bytes in memory with libpng, reached through a function pointer
 * looked up at run time.
 */
#include "publish/png_file.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

#include "platform/shared_library.h"

namespace qv {

namespace {

// libpng is loaded only when a picture is exported, so that the reader does not carry it.
decltype(&::png_image_write_to_memory) pngWriter() {
  // Set once: a null result is kept too, so later calls throw without another lookup.
  static const auto writer = [] {
    static SharedLibrary library(QV_PNG_LIBRARY);
    return library.function<decltype(&::png_image_write_to_memory)>("png_image_write_to_memory");
  }();
  if (!writer) throw std::runtime_error("PNG: " QV_PNG_LIBRARY " could not be loaded");
  return writer;
}

}  // namespace

std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
  // libpng is not told the buffer's length, so it must match exactly: 320 x 200 needs 192000
  // bytes.
  if (width <= 0 || height <= 0 ||
      rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
    throw std::runtime_error("no picture to encode");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Hides libpng's function of the same name, so both calls below go through the loaded pointer.
  const auto png_image_write_to_memory = pngWriter();
  png_alloc_size_t size = 0;
  // Without a buffer this only puts the needed length in size; the second call writes the bytes.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG: ") + image.message);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG: ") + image.message);
  bytes.resize(size);
  return bytes;
}

}  // namespace qv
