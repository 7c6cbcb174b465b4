// libFuzzer target: the terminal input decoder on any bytes a terminal could send (keys,
// escape sequences, mouse reports in the SGR and X10 encodings, pastes). What must hold,
// whatever the bytes:
// - the decoder ends, and what it makes does not depend on how the bytes were split into
//   reads (the whole input at once, and the same input cut at the places the first byte
//   chooses, give the same events);
// - nothing stays held once the Escape delay has passed, or inside a paste, once the silence
//   that ends a paste whose end marker was lost has passed;
// - the mouse state that the reports leave lies on the 80 x 25 screen with buttons 0 to 3.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/input_decoder.h"
#include "platform/text_screen.h"

namespace {

void checkMouse(const qv::MouseState& m) {
  if (m.column < 1 || m.column > qv::TextScreen::columns || m.row < 1 ||
      m.row > qv::TextScreen::rows || m.buttons < 0 || m.buttons > 3)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 7 + 1;  // the length of each read of the split feed
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  qv::InputDecoder whole;
  whole.feed(bytes);
  whole.timeOut();
  if (whole.waiting() && !whole.inPaste()) std::abort();
  whole.endPaste();
  if (whole.waiting() || whole.inPaste()) std::abort();

  qv::InputDecoder split;
  for (std::size_t at = 0; at < bytes.size(); at += step)
    split.feed(bytes.substr(at, step));
  split.timeOut();
  split.endPaste();
  if (split.events != whole.events) std::abort();

  qv::MouseState mouse;
  for (const qv::InputEvent& event : whole.events) {
    if (const auto* report = std::get_if<qv::MouseReport>(&event)) {
      qv::applyMouseReport(mouse, *report);
      checkMouse(mouse);
    }
  }
  return 0;
}
