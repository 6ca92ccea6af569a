// The desktop window's host: the virtual PC's clock on the monotonic clock, its display in an
// SDL window, and the window's keyboard as the machine's. Between frames the host sleeps in
// SDL's event wait; at each retrace start that passes it draws the display's frame, if the
// frame shows anything new, scales it into the window and hands the window system the part
// that changed. Signals from outside and the window's close button stop the program where it
// stands.
#pragma once

#include <SDL.h>

#include <string>

#include "console/pc/host.h"
#include "console/pc/machine.h"
#include "hosts/realtime/core.h"
#include "hosts/realtime/pixels.h"
#include "hosts/realtime/reader.h"
#include "hosts/window/picture.h"
#include "render/font.h"
#include "render/render.h"

namespace window {

struct WindowSettings {
  int scale = 0;        // the window's first factor; 0 for the largest that fits the screen
  bool aspect = false;  // the 4:3 shape of a DOS monitor: 720 x 540 pixels a factor
  // A file whose first line the title bar shows after the program's name, and whose further
  // lines (at most a screen's rows) are a note drawn over the bottom of the picture, one text
  // row each, white on red; read at the start and again at each SIGUSR2; empty for none.
  std::string titleFile;
};

// Blocks the signals that stop the program in every thread of the process, so that only the
// host's watcher sees them. Call before anything starts a thread.
void BlockStopSignals();

// Puts `picture` into the window at the largest whole factor that fits the size the window
// really has (a window manager may not give a full-screen window the screen's size, and
// without one nothing does), centred, and hands the window system what changed: the
// picture's rectangle, or with `whole` all of the window, the rest cleared to black (after
// the window was resized or uncovered). False when the window has no surface to draw in.
bool ShowPicture(SDL_Window* window, const render::Image& picture, bool whole);

// The window's part of a live host; the real-time core (`Core()`) is the machine's host.
class WindowHost : public realtime::PixelPlatform, public realtime::LiveHost {
 public:
  WindowHost(const render::Font& font, const WindowSettings& settings);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Opens the window. Returns false, with a message for the reader and nothing left open,
  // when there is no display to open it on.
  bool Open(std::string& error) override;
  // Closes the window and lets go of the display. Safe to call again.
  void Close() override;
  // The signal from outside that stopped the program, or 0 (the close button, or none).
  int StopSignal() const override { return stopSignal_; }
  realtime::Core& Core() override { return core_; }

  int64_t Nanos() override;
  void Poll(realtime::Core& core, pc::Machine& machine) override;
  bool Sleep(int64_t untilNanos) override;

 private:
  static constexpr int64_t kPumpEveryNanos = 100'000'000;
  bool OpenWindow(std::string& error);
  bool PumpDue();
  void Handle(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& key);
  void Show() override;
  void Retitle();
  // The picture with the note's rows drawn over its bottom rows, into shown_.
  const render::Image& WithNote();

  WindowSettings settings_;
  SDL_Window* window_ = nullptr;
  bool sdlStarted_ = false;
  realtime::Core core_{*this};
  bool wholeWindow_ = true;  // the window's surface is new: clear it and send all of it
  bool fullScreen_ = false;
  int stopSignal_ = 0;
  void* xDisplay_ = nullptr;  // the X connection the host waits on itself, or none
  bool pumpDue_ = true;       // the connection had something for SDL's pump
  bool flushDue_ = true;      // the host made requests since the connection was flushed
  int64_t lastPumpNanos_ = 0;
  std::vector<std::string> note_;  // the title file's lines after the first
  render::Image shown_;            // the picture with the note over it
};

}  // namespace window
