// The web page's part of a live host: the browser's clock, its waits as waits on the page's
// event loop, the display as a canvas and the keyboard as the page's key events; the
// real-time core (`Core()`) is the machine's host.
//
// The magazine's blocking calls stay as they are: a wait ends in movra_wait, an import that
// the build marks as asynchronous, so the compiled program unwinds to the browser there and
// is wound back when the wait is over (a timer, a key, a request to stop). While it sleeps,
// the page's event handlers call in to queue keys; at every retrace start that passes the
// core has the host draw what the display shows into the page's pixels, if it shows something
// new, and the page puts the latest pixels on the canvas on its next animation frame.
#pragma once

#include <cstdint>

#include "console/pc/machine.h"
#include "hosts/realtime/core.h"
#include "hosts/realtime/pixels.h"

namespace web {

class PageHost : public realtime::PixelPlatform {
 public:
  PageHost();
  // A new run: the clock from zero, nothing shown yet, no key held, no stop asked for.
  void Begin();
  realtime::Core& Core() { return core_; }
  void RequestStop() { stopRequested_ = true; }
  // Whether the program asked for input at its last wait, or the frame before it.
  bool Asking() const { return asking_; }

  // After the program's end: the display's last frame, without the cursor of a program that
  // no longer runs.
  void Finish(pc::Machine& machine);
  // The latest frame's pixels, 720 x 400 RGBA.
  const uint8_t* Pixels() const { return picture_.pixels.data(); }

  int64_t Nanos() override;
  void Poll(realtime::Core& core, pc::Machine& machine) override;
  bool Sleep(int64_t untilNanos) override;
  void Played() override;

 private:
  void Show() override;

  realtime::Core core_{*this};
  bool stopRequested_ = false;
  int64_t lastAskedIn_ = -1;  // the last frame in which the program asked for input
  bool asking_ = false;
  bool askedWhilePlaying_ = false;  // the program asked for input in a log being played
};

}  // namespace web
