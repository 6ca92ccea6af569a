// The web page's host: the virtual PC's clock on the browser's clock, its waits as waits on
// the page's event loop, the display as a canvas and the keyboard as the page's key events.
//
// The magazine's blocking calls stay as they are: a wait ends in movra_wait, an import that
// the build marks as asynchronous, so the compiled program unwinds to the browser there and
// is wound back when the wait is over (a timer, a key, a request to stop). While it sleeps,
// the page's event handlers call in to queue keys; at every retrace start that passes the
// host draws what the display shows into the page's pixels, if it shows something new, and
// the page puts the latest pixels on the canvas on its next animation frame.
#pragma once

#include <cstdint>

#include "console/pc/host.h"
#include "console/pc/machine.h"
#include "hosts/realtime/clock.h"
#include "hosts/realtime/keyqueue.h"
#include "render/changes.h"
#include "render/render.h"

namespace web {

class PageHost : public pc::Host {
 public:
  // A new run: the clock from zero, nothing shown yet, no key held, no stop asked for.
  void Begin();
  pc::Ticks Now() override;
  void Wait(pc::Machine& machine, pc::Ticks deadline, pc::WaitKind kind) override;

  // From the page's event handlers, while the program sleeps.
  void Key(pc::KeyStroke key, bool down);
  void ReleaseAll();
  void RequestStop() { stopRequested_ = true; }

  // After the program's end: the final screen, without the cursor of a program that no
  // longer runs.
  void PresentFinal(const pc::Machine& machine);
  // The latest frame's pixels, 720 x 400 RGBA.
  const uint8_t* Pixels() const { return pixels_.pixels.data(); }

 private:
  bool Deliver(pc::Machine& machine, pc::Ticks now);
  void Present(const pc::Machine& machine, const render::RenderOptions& options);
  void Sleep(pc::Ticks wake);
  void NoteAsking(pc::Ticks now, pc::WaitKind kind);

  realtime::RealClock clock_;
  // The browser may hand over a quick tap's press and release together: the queue holds the
  // release back until the machine has seen the key down for a frame.
  realtime::KeyQueue keys_;
  bool stopRequested_ = false;
  int64_t presentedFrame_ = -1;
  bool programRan_ = true;  // the program ran since the last frame was presented
  render::FrameChanges changes_;
  int64_t lastAskedIn_ = -1;  // the last frame in which the program asked for input
  bool asking_ = false;
  render::Image pixels_ = render::BlankImage(render::FrameWidth({}), render::FrameHeight({}));
};

}  // namespace web
