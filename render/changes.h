// Tells a host that shows pixels whether a frame would look any different from the last one
// it drew: the cells on the screen (from the CRTC start address, as many rows as the
// character height shows), the colours (DAC and palette map), the character height, the
// cursor, and the blink and cursor phases where something on the screen blinks. A frame that
// shows nothing new need not be drawn or uploaded, so a still menu costs nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "console/pc/host.h"
#include "render/render.h"

namespace render {

class FrameChanges {
 public:
  // True when `view` drawn with `options` differs from the frame this was last asked about
  // (always for the first); `view` then becomes the frame the next one is compared with.
  bool Changed(const pc::FrameView& view, const RenderOptions& options);
  // The next frame counts as changed (after a resize, or when the picture was lost).
  void Forget() { last_.clear(); }
  // Whether the frame last asked about shows something that blinks (characters or the
  // cursor), so that later frames can look different without the program doing anything: a
  // host waiting with the program needs to wake for frames only then.
  bool Blinks() const { return blinks_; }

 private:
  std::vector<uint8_t> last_;
  std::vector<uint8_t> next_;
  bool blinks_ = false;
};

}  // namespace render
