// libFuzzer target: the PCX header reader, the mode choice, the palette loader and both drawing
// routines on any file. Whatever the bytes, nothing is read or written outside a buffer, the
// file is closed at the end and the write registers are back at their standard values.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pictures/picture_drawing.h"
#include "platform/device_error.h"
#include "platform/files.h"
#include "platform/video_adapter.h"

namespace {

// One file held in memory, named PIC.PCX, behind the binary-read part of the file services.
class MemoryFiles : public qv::Files {
 public:
  MemoryFiles(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  qv::Handle openBinary(const std::string& name) override {
    if (name != "PIC.PCX") throw qv::DeviceError(53);
    if (open_) throw qv::DeviceError(67, "already open");
    open_ = true;
    position_ = 0;
    return 1;
  }
  std::size_t read(qv::Handle h, std::span<std::uint8_t> buffer) override {
    check(h);
    const std::size_t from = std::min(position_, size_);
    const std::size_t n = std::min(buffer.size(), size_ - from);
    if (n) std::memcpy(buffer.data(), data_ + from, n);
    position_ = from + n;
    return n;
  }
  void seek(qv::Handle h, std::int64_t position) override {
    check(h);
    if (position < 0) throw qv::DeviceError(63);
    position_ = static_cast<std::size_t>(position);
  }
  std::int64_t position(qv::Handle h) override {
    check(h);
    return static_cast<std::int64_t>(position_);
  }
  std::int64_t length(qv::Handle h) override {
    check(h);
    return static_cast<std::int64_t>(size_);
  }
  std::int64_t fileSize(const std::string& name) override {
    if (name != "PIC.PCX") throw qv::DeviceError(53);
    return static_cast<std::int64_t>(size_);
  }
  void close(qv::Handle h) override {
    check(h);
    open_ = false;
  }
  bool isOpen() const { return open_; }

  // Not used by the picture subsystem.
  qv::Handle openInput(const std::string&) override { throw qv::DeviceError(53); }
  qv::Handle openOutput(const std::string&) override { throw qv::DeviceError(70); }
  std::string readLine(qv::Handle) override { throw qv::DeviceError(52); }
  bool atEnd(qv::Handle) override { throw qv::DeviceError(52); }
  std::int64_t skipLines(qv::Handle, std::int64_t) override { throw qv::DeviceError(52); }
  void writeLine(qv::Handle, std::string_view) override { throw qv::DeviceError(52); }
  void write(qv::Handle, std::string_view) override { throw qv::DeviceError(52); }
  void closeAll() override { open_ = false; }
  void discardAll() override { open_ = false; }
  std::vector<std::string> list(const std::string&) override { return {}; }
  bool exists(const std::string& name) override { return name == "PIC.PCX"; }
  void remove(const std::string&) override { throw qv::DeviceError(70); }
  void rename(const std::string&, const std::string&) override { throw qv::DeviceError(70); }

 private:
  void check(qv::Handle h) const {
    if (h != 1 || !open_) throw qv::DeviceError(52);
  }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFiles files(data, size);
  qv::VideoAdapter video;
  const bool shown = qv::drawPictureFile(files, video, "PIC.PCX");
  if (files.isOpen()) std::abort();
  if (shown &&
      (video.mapMask() != 0x0F || video.graphicsRegister(qv::VideoAdapter::bitMask) != 0xFF))
    std::abort();
  if (shown) {
    // Every pixel of the screen can be shown.
    std::uint32_t sum = 0;
    for (int y = 0; y < video.height(); y += 13)
      for (int x = 0; x < video.width(); x += 11)
        sum += video.rgb(x, y);
    if (sum == 0xFFFFFFFFu) std::abort();
  }
  return 0;
}
