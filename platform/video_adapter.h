#pragma once

namespace qv {

/// The EGA/VGA display adapter in its graphics modes, as an off-screen framebuffer.
class VideoAdapter {
 public:
  virtual ~VideoAdapter() = default;
};

}  // namespace qv
