#pragma once

#include <cstdint>

namespace qv {

/// The EGA/VGA display adapter, as an off-screen framebuffer. Mode 3 is the 80 x 25 text mode
/// (shown through the TextScreen); 0x10, 0x12 and 0x13 are the graphics modes.
class VideoAdapter {
 public:
  virtual ~VideoAdapter() = default;

  /// The mode now set: 3 for text, 0x10, 0x12 or 0x13 for graphics.
  int mode() const { return mode_; }
  /// Sets a mode; fails with DeviceError{5} when the adapter cannot show it.
  void setMode(int mode);
  /// False for a display that has no graphics modes at all.
  bool supportsGraphics = true;

  /// Grows with every change that a presenter must show.
  std::uint64_t version() const { return version_; }

 protected:
  int mode_ = 3;
  std::uint64_t version_ = 0;
};

}  // namespace qv
