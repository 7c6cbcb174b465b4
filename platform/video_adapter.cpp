#include "platform/video_adapter.h"

#include "platform/device_error.h"

namespace qv {

void VideoAdapter::setMode(int mode) {
  if (mode != 3 && !supportsGraphics) throw DeviceError(5, "no graphics mode");
  mode_ = mode;
  ++version_;
}

}  // namespace qv
