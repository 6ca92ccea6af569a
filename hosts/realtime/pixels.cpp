// The frame drawn into the picture when it shows something new.
#include "hosts/realtime/pixels.h"

namespace realtime {

PixelPlatform::PixelPlatform(const render::Font& font, const render::RenderOptions& options)
    : font_(font),
      options_(options),
      picture_(render::BlankImage(render::FrameWidth(options), render::FrameHeight(options))) {}

void PixelPlatform::Present(const pc::Machine& machine) {
  const pc::FrameView view = machine.View();
  quiet_ = !changes_.Changed(view, options_);
  if (quiet_) return;
  render::RenderFrame(view, options_, font_, picture_.View());
  Show();
}

}  // namespace realtime
