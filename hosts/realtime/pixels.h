// What the live hosts that show pixels (the window, the page) add to the core alike: the
// display's frame drawn into a picture by the one pixel renderer, only when it shows
// something new (text, DAC, palette map, CRTC, a blink or cursor phase), so that an
// unchanged frame costs a comparison; the host hands the picture on in Show.
#pragma once

#include "hosts/realtime/core.h"
#include "render/changes.h"
#include "render/font.h"
#include "render/render.h"

namespace realtime {

class PixelPlatform : public Platform {
 public:
  void Present(const pc::Machine& machine) override;
  bool Blinks() const override { return changes_.Blinks(); }
  bool Quiet() const override { return quiet_; }

 protected:
  PixelPlatform(const render::Font& font, const render::RenderOptions& options);
  // Hands the picture, newly drawn, to the display.
  virtual void Show() = 0;

  const render::Font& font_;
  render::RenderOptions options_;
  render::FrameChanges changes_;
  render::Image picture_;
  bool quiet_ = false;  // the last frame presented showed nothing new
};

}  // namespace realtime
