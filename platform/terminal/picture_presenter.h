#pragma once

namespace qv {

class VideoAdapter;

/// Shows the adapter's framebuffer full screen on the terminal (standard output), in the best
/// way the terminal supports. The terminal presenter calls it while a graphics mode is set.
void showFramebuffer(const VideoAdapter& video);

}  // namespace qv
