#include "platform/terminal/picture_presenter.h"

namespace qv {

// Pictures on the terminal are not built yet.
void showFramebuffer(const VideoAdapter&) {}

}  // namespace qv
