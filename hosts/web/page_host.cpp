// The web page's host: its waits, its frames and its keys.
#include "hosts/web/page_host.h"

#include <emscripten.h>

#include <algorithm>

#include "hosts/web/builtin_font.h"

// The page's side of the host (library.js).
extern "C" {
// Returns after `ms` milliseconds of the browser's clock, or sooner when the page has input
// or a stop for the program; a negative `ms` waits for those alone. Asynchronous: the
// program unwinds to the browser here.
void movra_wait(double ms);
// Tells the page that a new frame is ready to draw on its next animation frame.
void movra_frame_ready();
// Tells the page that the program has begun to ask for input.
void movra_input_asked();
}

namespace web {

// What the program's frames show: 9-dot cells as the VGA shows text mode, and the cursor.
PageHost::PageHost() : PixelPlatform(kBuiltInFont, render::RenderOptions{}) {}

void PageHost::Begin() {
  core_.Begin();
  stopRequested_ = false;
  options_.cursor = true;
  changes_.Forget();
  lastAskedIn_ = -1;
  asking_ = false;
  askedWhilePlaying_ = false;
}

// The browser's clock, in nanoseconds.
int64_t PageHost::Nanos() {
  return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

// The program asks for input while it waits for a key, or reads the keyboard port every
// frame (a page, a picture); a frame without either (a fade, a wipe) ends the asking. A log
// played in slices is not the reader's yet: that it asked is said once it has been played.
void PageHost::Poll(realtime::Core& core, pc::Machine& machine) {
  if (stopRequested_) throw pc::HostStop{0};
  // A log being played asks nobody yet: the page hears of it once the log has been played.
  if (core.FastForwarding()) {
    askedWhilePlaying_ = askedWhilePlaying_ || machine.Waiting() != pc::WaitKind::kNone;
    return;
  }
  const int64_t frame = pc::FrameAt(core.Now());
  if (machine.Waiting() != pc::WaitKind::kNone) lastAskedIn_ = frame;
  const bool asking = lastAskedIn_ >= 0 && frame - lastAskedIn_ <= 1;
  if (asking && !asking_) movra_input_asked();
  asking_ = asking;
}

// The program asked for input in the log just played: the page hears of it now, as the run
// goes on live (a menu that waits for ever is not looked at again before a key).
void PageHost::Played() {
  if (!askedWhilePlaying_) return;
  askedWhilePlaying_ = false;
  lastAskedIn_ = pc::FrameAt(core_.Now());
  asking_ = true;
  movra_input_asked();
}

void PageHost::Show() {
  movra_frame_ready();
}

// The final screen, left standing after the program ended: no cursor blinks there.
void PageHost::Finish(pc::Machine& machine) {
  options_.cursor = false;
  core_.Finish(machine);
}

bool PageHost::Sleep(int64_t untilNanos) {
  if (untilNanos < 0) {
    movra_wait(-1);
    return false;
  }
  movra_wait(static_cast<double>(std::max<int64_t>(untilNanos - Nanos(), 0)) / 1e6);
  return Nanos() >= untilNanos;
}

}  // namespace web
