#pragma once

// Hand-made PCX files for the picture tests.

#include <array>
#include <cstdint>
#include <string>

#include "platform/device_error.h"
#include "platform/disk_files.h"

namespace qv::test {

/// The header fields a test sets; the rest of the 128 bytes are zero.
struct PcxHeader {
  std::uint8_t version = 5;
  std::uint8_t encoding = 1;
  std::uint8_t bitsPerPixel = 1;
  std::int16_t xMin = 0;
  std::int16_t yMin = 0;
  std::int16_t xMax = 7;
  std::int16_t yMax = 0;
  std::uint8_t planes = 4;
  std::uint16_t bytesPerLine = 1;
  std::array<std::uint8_t, 48> palette{};
};

/// A 256-colour header: one plane of 8 bits, width x rows pixels.
inline PcxHeader linearHeader(int width, int rows, int bytesPerLine) {
  PcxHeader h;
  h.bitsPerPixel = 8;
  h.planes = 1;
  h.xMax = static_cast<std::int16_t>(width - 1);
  h.yMax = static_cast<std::int16_t>(rows - 1);
  h.bytesPerLine = static_cast<std::uint16_t>(bytesPerLine);
  return h;
}

inline std::string pcxHeaderBytes(const PcxHeader& h) {
  std::string b(128, '\0');
  const auto put16 = [&](std::size_t at, int v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  b[0] = 10;
  b[1] = static_cast<char>(h.version);
  b[2] = static_cast<char>(h.encoding);
  b[3] = static_cast<char>(h.bitsPerPixel);
  put16(4, h.xMin);
  put16(6, h.yMin);
  put16(8, h.xMax);
  put16(10, h.yMax);
  for (std::size_t i = 0; i < 48; ++i)
    b[16 + i] = static_cast<char>(h.palette[i]);
  b[65] = static_cast<char>(h.planes);
  put16(66, h.bytesPerLine);
  return b;
}

/// Bytes given as numbers, for encoded data written out byte by byte.
inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values)
    s += static_cast<char>(v);
  return s;
}

/// `count` copies of a byte as runs of at most 63.
inline std::string runs(int count, int value) {
  std::string s;
  while (count > 0) {
    const int n = count < 63 ? count : 63;
    if (n == 1 && value < 0xC0) {
      s += static_cast<char>(value);
    } else {
      s += static_cast<char>(0xC0 + n);
      s += static_cast<char>(value);
    }
    count -= n;
  }
  return s;
}

/// The 768-byte palette of an 8-bit picture: colour i is (i, 255 - i, i / 2).
inline std::string rampPalette() {
  std::string s;
  for (int i = 0; i < 256; ++i) {
    s += static_cast<char>(i);
    s += static_cast<char>(255 - i);
    s += static_cast<char>(i / 2);
  }
  return s;
}

/// The disk's files, counting the files open, with a read that can be made to fail.
class CountingFiles : public DiskFiles {
 public:
  Handle openBinary(const std::string& name) override {
    const Handle h = DiskFiles::openBinary(name);
    ++openCount;
    return h;
  }
  void close(Handle handle) override {
    DiskFiles::close(handle);
    --openCount;
  }
  std::size_t read(Handle handle, std::span<std::uint8_t> buffer) override {
    if (++reads == failingRead) throw DeviceError(57, "read fails");
    return DiskFiles::read(handle, buffer);
  }
  int openCount = 0;
  int reads = 0;
  int failingRead = 0;  ///< the read call (counted from 1) that fails; 0 for none
};

}  // namespace qv::test
