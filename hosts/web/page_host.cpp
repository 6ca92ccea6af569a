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

namespace {

// What the program's own frames show: 9-dot cells as the VGA shows text mode, and the
// cursor.
const render::RenderOptions kRunningOptions{};
// The final screen, left standing after the program ended: no cursor blinks there.
const render::RenderOptions kFinalOptions{.cursor = false};

}  // namespace

// The browser's clock, in nanoseconds.
int64_t BrowserNanos() {
  return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

void PageHost::Begin() {
  clock_ = realtime::RealClock{BrowserNanos(), 0};
  keys_ = {};
  stopRequested_ = false;
  presentedFrame_ = -1;
  programRan_ = true;
  changes_.Forget();
  lastAskedIn_ = -1;
  asking_ = false;
}

pc::Ticks PageHost::Now() {
  return realtime::MachineTime(clock_, BrowserNanos());
}

void PageHost::Key(pc::KeyStroke key, bool down) {
  if (down) {
    keys_.Press(key);
  } else {
    keys_.Release(key.scan);
  }
}

void PageHost::ReleaseAll() {
  keys_.ReleaseAll();
}

// Hands the queued keys to the machine in order, up to a release that is not due yet.
bool PageHost::Deliver(pc::Machine& machine, pc::Ticks now) {
  const std::vector<realtime::KeyEvent> due = keys_.Due(pc::FrameAt(now));
  for (const realtime::KeyEvent& e : due) {
    if (e.down) {
      machine.KeyDown(e.key);
    } else {
      machine.KeyUp(e.key.scan);
    }
  }
  return !due.empty();
}

void PageHost::Present(const pc::Machine& machine, const render::RenderOptions& options) {
  programRan_ = false;
  const pc::FrameView view = machine.View();
  if (!changes_.Changed(view, options)) return;
  render::RenderFrame(view, options, kBuiltInFont, pixels_.View());
  movra_frame_ready();
}

void PageHost::PresentFinal(const pc::Machine& machine) {
  Present(machine, kFinalOptions);
}

void PageHost::Sleep(pc::Ticks wake) {
  if (wake == pc::kForever) {
    movra_wait(-1);
    return;
  }
  const int64_t at = realtime::RealTime(clock_, wake);
  movra_wait(static_cast<double>(std::max<int64_t>(at - BrowserNanos(), 0)) / 1e6);
  realtime::CountWake(clock_, at, BrowserNanos());
}

// The program asks for input while it waits for a key, or reads the keyboard port every
// frame (a page, a picture); a frame without either (a fade, a wipe) ends the asking.
void PageHost::NoteAsking(pc::Ticks now, pc::WaitKind kind) {
  const int64_t frame = pc::FrameAt(now);
  if (kind != pc::WaitKind::kNone) lastAskedIn_ = frame;
  const bool asking = lastAskedIn_ >= 0 && frame - lastAskedIn_ <= 1;
  if (asking && !asking_) movra_input_asked();
  asking_ = asking;
}

void PageHost::Wait(pc::Machine& machine, pc::Ticks deadline, pc::WaitKind kind) {
  NoteAsking(Now(), kind);
  for (;;) {
    if (stopRequested_) throw pc::HostStop{0};
    const pc::Ticks now = Now();
    const bool delivered = Deliver(machine, now);
    if (pc::FrameAt(now) > presentedFrame_) {
      presentedFrame_ = pc::FrameAt(now);
      Present(machine, kRunningOptions);
    }
    if (delivered || now >= deadline) {
      programRan_ = true;
      return;
    }
    Sleep(realtime::NextWake(now, deadline, programRan_ || changes_.Blinks() || keys_.Waiting()));
  }
}

}  // namespace web
